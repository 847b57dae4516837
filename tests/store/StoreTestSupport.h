/*
 * Prepares what a store test starts from: an open connection to a newly created database, and
 * message records whose source file really exists on disk. makeRecord writes its file through
 * writeFile, so its result can be passed straight to the store. openNewDatabase returns its
 * failure as a gtest result for the caller to assert on, while writeFile records the failure
 * itself and lets the test go on.
 */
#pragma once
// Helpers shared by the store tests: a fresh database in a temporary folder, message
// records with a file behind them, and row counts.

#include "StoreRows.h"
#include "core/message/MessageRecord.h"
#include "core/store/Connection.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace pv::store::test {

using pvtest::countRows;

// Creates a database file at path and opens conn on it (embedded).
inline ::testing::AssertionResult openNewDatabase(Connection& conn, const QString& path) {
    // The file must exist before the connection can open it. Each step returns its own error text,
    // so a failed assertion tells creating from opening.
    if (auto r = createDatabaseFile(path); !r.ok())
        return ::testing::AssertionFailure() << r.error().toStdString();
    ConnectionParams p;
    p.path = path;
    conn.setParams(p);
    if (auto r = conn.open(); !r.ok())
        return ::testing::AssertionFailure()
               << "cannot open " << path.toStdString() << ": " << r.error().toStdString();
    return ::testing::AssertionSuccess();
}

inline QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // WriteOnly empties an existing file, so a second call on the same path replaces the content.
    // A short write counts as a failure too, and the path is returned in either case.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

inline pv::message::MessageRecord makeRecord(const QString& dir, const QString& id,
                                             const QString& date,
                                             const QString& fileName = QStringLiteral("m.eml"),
                                             const QByteArray& bytes = "From: a\r\n\r\nbody\r\n") {
    pv::message::MessageRecord r;
    r.Message_ID = id;
    r.Message_Date = date;
    r.Account_Key = QStringLiteral("acct");
    r.Sender_Name = QStringLiteral("Sender");
    r.Sender_Address = QStringLiteral("sender@example.com");
    r.Recieve_Name = QStringLiteral("Receiver");
    r.Recieve_Address = QStringLiteral("rcpt@example.com");
    r.Message_Subject = QStringLiteral("Subject");
    r.MailBody = QStringLiteral("body");
    r.Message_dtype = QStringLiteral("1");
    // The type code follows the extension of fileName and not the bytes, so a test that wants
    // another type has to pass a matching name.
    r.Message_ftype = pv::message::fileTypeCode(fileName);
    // The file lands in dir under fileName. Two records made with the same folder and name share
    // one file and the later bytes win, so tests that store several messages pass different names.
    r.SourceFile = writeFile(QDir(dir).filePath(fileName), bytes);
    return r;
}

} // namespace pv::store::test
