#pragma once
// Helpers of the sending tests: plans, reading the messages the test SMTP servers kept.
#include "core/message/MimeReader.h"
#include "core/send/SendRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace sendtest {

inline QString u(const char* s) {
    return QString::fromUtf8(s);
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& b) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

// A plan with the given entries (all checked unless they start with "-").
inline pv::send::SendPlan plan(const QString& sender, const QStringList& entries) {
    pv::send::SendPlan p;
    for (const QString& e : entries) {
        const bool unchecked = e.startsWith(QLatin1Char('-'));
        p.entries << pv::send::RecipientEntry{unchecked ? e.mid(1) : e, !unchecked};
    }
    p.senderEntry = sender;
    p.fromName = u("送信 太郎");
    p.subject = u("ご案内①～髙");
    p.templ = u("[$ToName] 様\nいつもお世話になります。①～髙\n[$FrmName]");
    p.pauseMs = 0;
    return p;
}

// The folder of the test SMTP servers (ctest sets PV_SMTP_DIR through the fixture).
inline QString smtpDir() {
    return qEnvironmentVariable("PV_SMTP_DIR");
}

inline int smtpPort(const char* server) {
    const QJsonObject ports =
        QJsonDocument::fromJson(fileBytes(smtpDir() + "/ports.json")).object();
    return ports.value(QLatin1String(server)).toInt();
}

struct Received {
    QString emlPath;
    QJsonObject envelope;
};

// Messages a server accepted from one sender address, in arrival order.
inline QList<Received> received(const char* server, const QString& from) {
    QList<Received> out;
    QDir dir(smtpDir() + "/" + server + "/" + from);
    for (const QString& name : dir.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
        Received r;
        r.emlPath = dir.filePath(name);
        QString json = r.emlPath;
        json.chop(4);
        r.envelope = QJsonDocument::fromJson(fileBytes(json + ".json")).object();
        out << r;
    }
    return out;
}

inline bool authAttempted(const char* server) {
    return QFile::exists(smtpDir() + "/" + server + "/auth-attempts.txt");
}

} // namespace sendtest
