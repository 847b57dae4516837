/*
 * Lets a test tell databases apart by their content: storeOne() sends a generated mail through a
 * file, the mail reader and the store, and countMessages() then counts the index rows of whichever
 * database the connection has open.
 */
#pragma once
// Shared by the database settings window tests: storing one small message into a
// connection, and counting its rows.

#include "EmlBuilder.h"
#include "StoreRows.h"
#include "TestFiles.h"
#include "core/message/EmlReader.h"
#include "core/store/MessageStore.h"

#include <QDir>

namespace dbtest {

inline qint64 countMessages(pv::store::Connection& conn) {
    return pvtest::countRows(conn, QStringLiteral("Message_IdxTbl"));
}

// Only the identifier and the subject vary, and one.eml in dir is overwritten by each call. The
// result is that of the store step.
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

} // namespace dbtest
