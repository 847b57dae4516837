#pragma once
// Shared by the database settings window tests: a temporary data folder with an embedded
// database, storing one small message into a connection, and counting its rows.

#include "EmlBuilder.h"
#include "TestFiles.h"
#include "core/message/EmlReader.h"
#include "core/settings/IniFile.h"
#include "core/store/MessageStore.h"
#include "core/store/Statement.h"

#include <QDir>
#include <QTemporaryDir>

namespace dbtest {

inline qint64 countMessages(pv::store::Connection& conn) {
    auto tx = conn.begin();
    if (!tx) return -1;
    auto s =
        pv::store::Statement::prepare(*tx, QStringLiteral("select count(*) from Message_IdxTbl"));
    if (!s) return -1;
    auto c = s->open();
    if (!c || !c->next().value()) return -1;
    return c->integer(0);
}

inline bool storeOne(pv::store::Connection& conn, const QString& dir, const QByteArray& id) {
    pvtest::EmlBuilder b;
    const QByteArray bytes = b.header("Message-Id", id)
                                 .header("Date", "Tue, 02 Jun 2020 10:15:00 +0000")
                                 .header("From", "S <s@example.com>")
                                 .header("Subject", "subject " + id)
                                 .body("text/plain; charset=us-ascii", "body")
                                 .build();
    const QString path = pvtest::writeFile(QDir(dir).filePath(QStringLiteral("one.eml")), bytes);
    const auto eml = pv::message::readEml(path, {});
    return pv::store::DBUpdateExecute(conn, eml.record, {}).result.ok();
}

// Points the program's folders at dir and writes an empty host (embedded database).
inline void prepareDataFolder(const QTemporaryDir& dir, const char* iniName) {
    const QString user = dir.filePath(QStringLiteral("user"));
    QDir().mkpath(user);
    QDir().mkpath(dir.filePath(QStringLiteral("exe")));
    qputenv("POSTVAULT_USER_DATA_DIR", user.toUtf8());
    qputenv("POSTVAULT_COMMON_DATA_DIR", dir.filePath(QStringLiteral("common")).toUtf8());
    qputenv("POSTVAULT_EXE_DIR", dir.filePath(QStringLiteral("exe")).toUtf8());
    pv::settings::IniFile ini;
    ini.setPath(user + QLatin1Char('/') + QLatin1String(iniName));
    ini.writeString(QStringLiteral("MailDB"), QStringLiteral("Server"), QString());
    (void)ini.save();
}

} // namespace dbtest
