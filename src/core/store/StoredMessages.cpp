/*
 * Reads and deletes stored messages through short-lived transactions. Listing walks a
 * StoredListCursor in batches and turns each row into a MailViewRow. Export and fetch share
 * withStoredFile, which finds the file row by its key pair, and streamTo, which copies the blob to
 * disk; they differ in how the target path is chosen.
 */
#include "core/store/StoredMessages.h"

#include "core/base/FileNames.h"
#include "core/store/Statement.h"
#include "core/store/StoredListCursor.h"

#include <QSaveFile>

namespace pv::store {

// The order is a contract: mailViewRowFrom and the list model's kCursorColumn read these columns
// by index.
QString mailViewListColumns() {
    return QStringLiteral("MESSAGE_ID, MESSAGE_DATE, ACCOUNT_KEY, SENDER_NAME, SENDER_ADDRESS, "
                          "RECIEVE_NAME, RECIEVE_ADDRESS, MESSAGE_SUBJECT, MESSAGE_FILENAME");
}

MailViewRow mailViewRowFrom(const Cursor& c) {
    MailViewRow row;
    row.MESSAGE_ID = c.text(0);
    row.MESSAGE_DATE = c.dateTime(1).value_or(QDateTime());
    row.ACCOUNT_KEY = c.text(2);
    row.SENDER_NAME = c.text(3);
    row.SENDER_ADDRESS = c.text(4);
    row.RECIEVE_NAME = c.text(5);
    row.RECIEVE_ADDRESS = c.text(6);
    row.MESSAGE_SUBJECT = c.text(7);
    row.MESSAGE_FILENAME = c.text(8);
    return row;
}

Result<void> forEachStoredMessage(Connection& conn,
                                  const std::function<bool(const MailViewRow&)>& visit) {
    auto cursor = StoredListCursor::open(conn);
    if (!cursor) return makeError(cursor.error());
    bool go = true;
    // A false from visit ends just the current fetch and leaves the cursor short of its end, so go
    // is needed to stop this loop too. With 450 rows the batches are 200, 200 and 50, and the
    // third closes the cursor.
    while (go && !cursor->atEnd()) {
        auto n = cursor->fetch(kListPageRows, [&](const Cursor& c) {
            go = visit(mailViewRowFrom(c));
            return go;
        });
        if (!n) return makeError(n.error());
    }
    return {};
}

namespace {

// Opens the file row and hands its cursor to write, which streams MailDat.
Result<StoredFile> withStoredFile(Connection& conn, const QString& id, const QDateTime& date,
                                  const std::function<Result<StoredFile>(Cursor&)>& write) {
    auto tx = conn.begin();
    if (!tx) return makeError(tx.error());
    auto stmt = Statement::prepare(
        *tx, QStringLiteral("select Message_FileName,Message_FileExt,MailDat from Message_DatTBL "
                            "where Message_ID = :Message_ID and Message_Date = :Message_Date"));
    if (!stmt) return makeError(stmt.error());
    stmt->setText(QStringLiteral("Message_ID"), id);
    stmt->setDateTime(QStringLiteral("Message_Date"), date);
    auto cursor = stmt->open();
    if (!cursor) return makeError(cursor.error());
    auto row = cursor->next();
    if (!row) return makeError(row.error());
    if (!row.value()) return makeError(ErrorCode::NotFound, kStoredMessageMissing);
    // write runs while the transaction, statement and cursor are still alive; the cursor must not
    // be kept after it returns.
    return write(cursor.value());
}

Result<StoredFile> streamTo(Cursor& c, const QString& path) {
    StoredFile f;
    f.fileName = c.text(0);
    f.fileExt = c.text(1);
    f.path = path;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a blob that fails
    // midway leaves an existing file at path as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return makeError(QStringLiteral("%1: %2").arg(path, out.errorString()));
    auto n = c.blobToDevice(2, out);
    if (!n) {
        out.cancelWriting();
        return makeError(n.error());
    }
    // Errors held back during writing show up here, so the size is filled in after a successful
    // commit.
    if (!out.commit()) return makeError(QStringLiteral("%1: %2").arg(path, out.errorString()));
    f.size = n.value();
    return f;
}

} // namespace

Result<StoredFile> exportStoredFile(Connection& conn, const QString& messageId,
                                    const QDateTime& messageDate, const QString& outPath) {
    return withStoredFile(conn, messageId, messageDate,
                          [&](Cursor& c) { return streamTo(c, outPath); });
}

Result<StoredFile> FetchStoredFile(Connection& conn, const QString& messageId,
                                   const QDateTime& messageDate, const QString& workFolder) {
    return withStoredFile(conn, messageId, messageDate, [&](Cursor& c) {
        // The name is known once the row has been read, so the path is built inside the callback.
        // pathInside must stay: the stored name is data from the message.
        return streamTo(c, pv::base::pathInside(workFolder, c.text(0)));
    });
}

Result<void> DeleteStoredMessage(Connection& conn, const QString& messageId,
                                 const QDateTime& messageDate) {
    auto tx = conn.begin();
    if (!tx) return makeError(tx.error());
    // Table names cannot be bound as parameters, so they come from this fixed list, while the key
    // values are bound.
    for (const char* table : {"Message_DatTBL", "Message_IdxTbl"}) {
        auto stmt = Statement::prepare(
            *tx, QStringLiteral("delete from %1 where Message_ID = :Message_ID and "
                                "Message_Date = :Message_Date")
                     .arg(QLatin1String(table)));
        if (!stmt) return makeError(stmt.error());
        stmt->setText(QStringLiteral("Message_ID"), messageId);
        stmt->setDateTime(QStringLiteral("Message_Date"), messageDate);
        // Returning before the commit means that a failure on the second table leaves the first
        // deletion uncommitted too.
        if (auto r = stmt->execute(); !r) return r;
    }
    // Reached once both statements have run without error. The number of rows they removed is not
    // examined here.
    return tx->commit();
}

} // namespace pv::store
