#pragma once
// Storing the current message: its fields into Message_IdxTbl and its file into
// Message_DatTBL, inserted or, when the key pair exists, updated. Both rows of a message
// are written in one transaction (under a savepoint), so a failure leaves nothing behind.

#include "core/message/MessageRecord.h"
#include "core/store/Connection.h"
#include "core/store/Statement.h"

#include <QString>
#include <functional>
#include <optional>

namespace pv::store {

inline const QString kStoreRefused = QStringLiteral("このメールデータはDB更新できません");
// The store action's refusal of a message without an identifier says why.
inline const QString kStoreRefusedNoId =
    QStringLiteral("Message-IDがないため、このメールデータはDB更新できません");
inline const QString kStoreRunning = QStringLiteral("DB更新中です");
inline const QString kStoreIdxFailed = QStringLiteral("更新できませんでした(Message_IdxTbl)");
inline const QString kStoreDatFailed = QStringLiteral("UPdate できませんでした(Message_DatTBL)");
inline const QString kStoreDone = QStringLiteral("DB更新が完了しました");

enum class StoreStatus {
    Inserted,         // a new message: both rows inserted
    Updated,          // the key pair existed: rows overwritten
    Refused,          // blank identifier
    IdTooLong,        // an identifier longer than its column (never cut: it is a key)
    BadDate,          // Message_Date does not read as a date-time
    IndexFailed,      // the index row could be neither inserted nor updated
    SourceUnreadable, // the message file cannot be read
    FileFailed,       // the file row could be neither inserted nor updated
};

struct StoreResult {
    StoreStatus status = StoreStatus::Refused;
    QString message; // the text the window shows for a failure (empty on success)
    QString detail;  // the engine's own text behind a failure, when there is one
    QStringList cutFields; // display fields cut to their columns (labels), on success
    bool ok() const { return status == StoreStatus::Inserted || status == StoreStatus::Updated; }
};

// The conversion error's text for a date that does not read.
QString dateConversionError(const QString& text);

// Writes messages inside a transaction; statements are prepared once and reused, also
// across the transactions of one run (setTransaction). Each write() is all-or-nothing
// within the transaction (a savepoint per message).
class MessageWriter {
public:
    explicit MessageWriter(Transaction& tx) : m_tx(&tx) {}
    // Continues on another transaction of the same connection (the next batch).
    void setTransaction(Transaction& tx);
    StoreResult write(const pv::message::MessageRecord& record);

private:
    Result<Statement*> statement(int which);
    Transaction* m_tx;
    std::optional<Statement> m_statements[4];
};

struct UpdateOptions {
    bool reconnectFlg = true; // parameter "Reconnect" is "1"
    bool listOpen = false;    // the stored-message list is open
};

struct UpdateReport {
    StoreResult result;
    QString statusText;                  // final text of status panel 2 (empty: cleared)
    QString message;                     // message box to show, empty for none
    std::optional<bool> dbUpdateEnabled; // new state of DBUpdate; nothing: unchanged
    bool runConnect = false;             // the window runs DBConnect to open the list
};

// The store action on one record, in its own transaction. status receives the progress
// text ("DB更新中です") before the statements run.
UpdateReport DBUpdateExecute(Connection& conn, const pv::message::MessageRecord& record,
                             const UpdateOptions& options,
                             const std::function<void(const QString&)>& status = {});

} // namespace pv::store
