/*
 * Stores one mail message as an index row and a file row that stand or fall together.
 * DBUpdateExecute opens a transaction, hands the record to a MessageWriter through writeRetrying,
 * and then commits or rolls back. The writer checks the key fields first, sets a savepoint, writes
 * the index row and then the file row, and undoes both if either fails. Its prepared statements
 * are shared by successive writes and run on the writer's current transaction, so setTransaction
 * must come before the first write of a new one.
 */
#include "core/store/MessageStore.h"

#include "core/message/MessageDate.h"
#include "core/store/IndexRow.h"
#include "core/store/WriteRetry.h"

#include <QFile>
#include <QFileInfo>

namespace pv::store {

using pv::message::MessageRecord;

namespace {

// These values index both kSql and m_statements, so their order must match the SQL texts below.
enum { kIdxInsert, kIdxUpdate, kDatInsert, kDatUpdate };

// The updates find their row by the old_ parameters and leave the key pair out of the set list.
// bindAll gives Message_ID and old_Message_ID the same value, and likewise the two dates, so an
// overwrite never changes a key.
const char* const kSql[4] = {
    "insert into Message_IdxTbl (Message_ID,Message_Date,Account_Key,Sender_Name,"
    "Sender_Address,Recieve_Name,Recieve_Address,Message_Subject,Message_dtype,Message_ftype,"
    "MailBody) values (:Message_ID,:Message_Date,:Account_Key,:Sender_Name,:Sender_Address,"
    ":Recieve_Name,:Recieve_Address,:Message_Subject,:Message_dtype,:Message_ftype,:MailBody)",
    "update Message_IdxTbl set Account_Key = :Account_Key,Sender_Name = :Sender_Name,"
    "Sender_Address = :Sender_Address,Recieve_Name = :Recieve_Name,"
    "Recieve_Address = :Recieve_Address,Message_Subject = :Message_Subject,"
    "Message_dtype = :Message_dtype,Message_ftype = :Message_ftype,MailBody = :MailBody "
    "where Message_ID = :old_Message_ID and Message_Date = :old_Message_Date",
    "insert into Message_DatTBL (Message_ID,Message_Date,Message_FileName,Message_FileExt,"
    "MailDat) values (:Message_ID,:Message_Date,:Message_FileName,:Message_FileExt,:MailDat)",
    "update Message_DatTBL set Message_FileName = :Message_FileName,"
    "Message_FileExt = :Message_FileExt,MailDat = :MailDat "
    "where Message_ID = :old_Message_ID and Message_Date = :old_Message_Date",
};

// One name serves every message, because write() releases the savepoint on success and on failure
// alike.
const QString kSavepoint = QStringLiteral("PV_STORE_MESSAGE");

// Binds every parameter of ours that the statement has, from the index row's values.
void bindAll(Statement& s, const IndexRow& row, const QDateTime& date) {
    const MessageRecord& r = row.record;
    auto text = [&](const char* name, const QString& value) {
        const QString n = QString::fromLatin1(name);
        if (s.hasParameter(n)) s.setText(n, value);
    };
    auto when = [&](const char* name) {
        const QString n = QString::fromLatin1(name);
        if (s.hasParameter(n)) s.setDateTime(n, date);
    };
    text("Message_ID", r.Message_ID);
    text("old_Message_ID", r.Message_ID);
    when("Message_Date");
    when("old_Message_Date");
    text("Account_Key", r.Account_Key);
    text("Sender_Name", r.Sender_Name);
    text("Sender_Address", r.Sender_Address);
    text("Recieve_Name", r.Recieve_Name);
    text("Recieve_Address", r.Recieve_Address);
    text("Message_Subject", r.Message_Subject);
    // Just the first character is stored: "html" becomes "h", and an empty value stays empty.
    text("Message_dtype", r.Message_dtype.left(1));
    text("Message_ftype", pv::message::fileTypeCode(r.SourceFile));
    // A body held in a file is bound by its path and streamed when the statement runs; otherwise
    // the text in the record is used.
    if (!r.MailBodyFile.isEmpty() && s.hasParameter(QStringLiteral("MailBody")))
        s.setBlobFile(QStringLiteral("MailBody"), r.MailBodyFile);
    else
        text("MailBody", r.MailBody);
    const QFileInfo source(r.SourceFile);
    text("Message_FileName", row.fileName);
    const QString suffix = source.suffix();
    // The extension keeps its dot: "a.eml" gives ".eml", "mail." gives "." and "mail" gives an
    // empty text. That empty text is still bound as text, so it does not become NULL by way of
    // setNull.
    text("Message_FileExt", suffix.isEmpty() && !source.fileName().endsWith(QLatin1Char('.'))
                                ? QString()
                                : (QLatin1Char('.') + suffix).trimmed());
    if (s.hasParameter(QStringLiteral("MailDat")))
        s.setBlobFile(QStringLiteral("MailDat"), r.SourceFile);
}

StoreResult failure(StoreStatus status, QString message, QString detail = {}) {
    StoreResult r;
    r.status = status;
    r.message = std::move(message);
    r.detail = std::move(detail);
    return r;
}

} // namespace

QString dateConversionError(const QString& text) {
    return QStringLiteral("'%1' は正しい日付と時刻ではありません").arg(text);
}

// Statements that are already prepared are moved to the new transaction, because each runs on the
// one it points to. Empty slots need nothing: statement() prepares them on m_tx when they are
// first used.
void MessageWriter::setTransaction(Transaction& tx) {
    m_tx = &tx;
    for (auto& s : m_statements)
        if (s) s->setTransaction(tx);
}

// Prepares on first use. A failed preparation leaves the slot empty, so the next call tries again.
// The pointer leads into m_statements and is valid no longer than the writer.
Result<Statement*> MessageWriter::statement(int which) {
    if (!m_statements[which]) {
        auto s = Statement::prepare(*m_tx, QString::fromLatin1(kSql[which]));
        if (!s) return makeError(s.error());
        m_statements[which].emplace(std::move(s.value()));
    }
    return &*m_statements[which];
}

// The checks come before the savepoint, so a message rejected by them can return directly without
// undo.
StoreResult MessageWriter::write(const MessageRecord& r) {
    if (r.Message_ID.trimmed().isEmpty()) return failure(StoreStatus::Refused, kStoreRefused);
    if (messageIdTooLong(r.Message_ID)) return failure(StoreStatus::IdTooLong, kMessageIdTooLong);
    const auto date = pv::message::parseMessageDate(r.Message_Date);
    const IndexRow row = indexRowOf(r);
    if (!date) return failure(StoreStatus::BadDate, dateConversionError(r.Message_Date));

    // From here on every return must go through undo or reach the release at the end, or the
    // savepoint stays behind in the transaction.
    if (auto sp = m_tx->execute(QStringLiteral("SAVEPOINT ") + kSavepoint); !sp)
        return failure(StoreStatus::IndexFailed, kStoreIdxFailed + sp.error(), sp.error());
    // Rolling back to a savepoint leaves the savepoint itself in place, hence the release after
    // it; ONLY limits that release to this one savepoint. Both outcomes are ignored so that the
    // caller receives the failure that led here.
    auto undo = [&](StoreResult res) {
        (void)m_tx->execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
        (void)m_tx->execute(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint + " ONLY");
        return res;
    };

    // Runs statement `first`; on any error (or no row touched by an update) its twin.
    // Returns the engine text of the last failure, or nothing on success.
    auto runPair = [&](int first, int second) -> std::optional<QString> {
        QString lastError;
        for (int which : {first, second}) {
            auto s = statement(which);
            if (!s) {
                lastError = s.error();
                continue;
            }
            bindAll(*s.value(), row, *date);
            auto e = s.value()->execute();
            if (!e) {
                lastError = e.error();
                continue;
            }
            // An update that matches no row still succeeds in SQL, so the row count has to decide
            // whether anything was written.
            const bool isUpdate = which == kIdxUpdate || which == kDatUpdate;
            if (isUpdate && s.value()->affectedRows() == 0)
                continue; // nothing to overwrite: keep the other statement's error
            return std::nullopt;
        }
        // This gives an optional that holds a value even when the text is empty, so the caller
        // still sees a failure.
        return lastError;
    };

    StoreResult ok;
    // Index row: insert, else update (a duplicate key is the expected reason).
    {
        // A failed preparation ends the write here; just a failed execution leads on to the
        // update.
        auto ins = statement(kIdxInsert);
        if (!ins)
            return undo(
                failure(StoreStatus::IndexFailed, kStoreIdxFailed + ins.error(), ins.error()));
        bindAll(*ins.value(), row, *date);
        if (auto e = ins.value()->execute(); e) {
            ok.status = StoreStatus::Inserted;
        } else {
            const QString insertError = e.error();
            auto upd = statement(kIdxUpdate);
            // The insert's error stays in place if the update runs but matches no row: the insert
            // then failed for a reason other than a duplicate key, and that reason is the one to
            // report.
            QString err = insertError;
            bool updated = false;
            if (upd) {
                bindAll(*upd.value(), row, *date);
                if (auto u = upd.value()->execute(); !u)
                    err = u.error();
                else
                    updated = upd.value()->affectedRows() > 0;
            } else {
                err = upd.error();
            }
            if (!updated)
                return undo(failure(StoreStatus::IndexFailed, kStoreIdxFailed + err, err));
            ok.status = StoreStatus::Updated;
        }
    }

    // File row: the message file streamed from SourceFile.
    {
        // The file is opened here just to tell an unreadable source from a database failure. It is
        // closed at the end of the block and opened again when the MailDat parameter is written.
        QFile source(r.SourceFile);
        if (!source.open(QIODevice::ReadOnly))
            return undo(failure(StoreStatus::SourceUnreadable,
                                QStringLiteral("メールファイルを読み込めませんでした: %1\r\n%2")
                                    .arg(r.SourceFile, source.errorString()),
                                source.errorString()));
    }
    // A new message gets a new file row; an existing one most likely has its row, and
    // trying the update first avoids streaming a large file twice.
    const auto fileError = ok.status == StoreStatus::Inserted ? runPair(kDatInsert, kDatUpdate)
                                                              : runPair(kDatUpdate, kDatInsert);
    // The engine's text goes into detail alone here, while the index row failures also append it
    // to the message.
    if (fileError) return undo(failure(StoreStatus::FileFailed, kStoreDatFailed, *fileError));

    (void)m_tx->execute(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint + " ONLY");
    ok.cutFields = row.cutFields;
    return ok;
}

UpdateReport DBUpdateExecute(Connection& conn, const MessageRecord& record,
                             const UpdateOptions& options,
                             const std::function<void(const QString&)>& status) {
    UpdateReport rep;
    // This refusal leaves dbUpdateEnabled unset and the message box text empty, so the window
    // changes nothing but its status text. The status callback has not been called yet.
    if (record.Message_ID.trimmed().isEmpty()) {
        rep.result = failure(StoreStatus::Refused, kStoreRefusedNoId);
        rep.statusText = kStoreRefusedNoId;
        return rep;
    }
    if (status) status(kStoreRunning);

    // Clears the progress text and enables the store action again so that the user can retry.
    auto fail = [&](StoreResult res) {
        rep.result = std::move(res);
        rep.message = rep.result.message;
        rep.statusText.clear();
        rep.dbUpdateEnabled = true;
        return rep;
    };

    auto tx = conn.begin();
    if (!tx)
        return fail(failure(StoreStatus::IndexFailed, kStoreIdxFailed + tx.error(), tx.error()));
    StoreResult res;
    {
        // The inner block destroys the writer, and with it the prepared statements, before the
        // transaction is committed or rolled back.
        MessageWriter writer(tx.value());
        // Another program writing the same server database may hold the key for a while.
        res = writeRetrying(writer, record);
    }
    if (!res.ok()) {
        tx->rollback();
        return fail(res);
    }
    // Nothing is stored until the commit succeeds, so a failed commit is reported like a failed
    // index row.
    if (auto c = tx->commit(); !c)
        return fail(failure(StoreStatus::IndexFailed, kStoreIdxFailed + c.error(), c.error()));
    rep.result = res;
    rep.statusText = kStoreDone;
    if (!res.cutFields.isEmpty()) rep.statusText += cutFieldsNote(res.cutFields);
    rep.dbUpdateEnabled = false;
    // The default options give true here; an open list or a cleared reconnectFlg gives false.
    rep.runConnect = options.reconnectFlg && !options.listOpen;
    return rep;
}

} // namespace pv::store
