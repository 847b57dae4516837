/*
 * Reads one message's index row, joined with its file row for the stored name, in a read-only
 * transaction and copies it into a MessageRecord. The key pair selects the row, and the result
 * columns are taken by position, so the select list and the reads below it must change together.
 */
#include "core/store/StoredRecord.h"

#include "core/message/MessageDate.h"
#include "core/store/Statement.h"
#include "core/store/StoredMessages.h"

namespace pv::store {

Result<message::MessageRecord> readStoredRecord(Connection& conn, const QString& messageId,
                                                const QDateTime& messageDate) {
    auto tx = conn.beginReadOnly();
    if (!tx) return makeError(tx.error());
    // The left join keeps a message that has no file row, with column 11 null. Both tables have
    // the key columns, hence the i and d prefixes.
    auto stmt = Statement::prepare(
        *tx,
        QStringLiteral("select i.Message_ID, i.Message_Date, i.Account_Key, i.Sender_Name, "
                       "i.Sender_Address, i.Recieve_Name, i.Recieve_Address, i.Message_Subject, "
                       "i.MailBody, i.Message_dtype, i.Message_ftype, d.Message_FileName "
                       "from Message_IdxTbl i left join Message_DatTBL d "
                       "on d.Message_ID = i.Message_ID and d.Message_Date = i.Message_Date "
                       "where i.Message_ID = :Message_ID and i.Message_Date = :Message_Date"));
    if (!stmt) return makeError(stmt.error());
    stmt->setText(QStringLiteral("Message_ID"), messageId);
    stmt->setDateTime(QStringLiteral("Message_Date"), messageDate);
    auto c = stmt->open();
    if (!c) return makeError(c.error());
    auto row = c->next();
    if (!row) return makeError(row.error());
    if (!row.value()) return makeError(ErrorCode::NotFound, kStoredMessageMissing);
    message::MessageRecord r;
    r.Message_ID = c->text(0);
    r.Message_Date = message::formatMessageDate(c->dateTime(1).value_or(QDateTime()));
    r.Account_Key = c->text(2);
    r.Sender_Name = c->text(3);
    r.Sender_Address = c->text(4);
    r.Recieve_Name = c->text(5);
    r.Recieve_Address = c->text(6);
    r.Message_Subject = c->text(7);
    // A null body is not an error: MailBody keeps its initial value. A body that is present but
    // cannot be read fails the whole call.
    if (!c->isNull(8)) {
        auto body = c->blobText(8);
        if (!body) return makeError(body.error());
        r.MailBody = body.value();
    }
    r.Message_dtype = c->text(9);
    r.Message_ftype = c->text(10);
    r.SourceFile = c->text(11);
    return r;
}

} // namespace pv::store
