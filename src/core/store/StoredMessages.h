#pragma once
// Reading stored messages back: the rows of MAIL_VIEW for the list (no blob column, so a
// list never drags message bodies along), one stored file streamed to disk, and the
// deletion of both rows of a message.

#include "core/base/Result.h"
#include "core/store/Connection.h"
#include "core/store/Statement.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace pv::store {

struct MailViewRow {
    QString MESSAGE_ID;
    QDateTime MESSAGE_DATE;
    QString ACCOUNT_KEY;
    QString SENDER_NAME;
    QString SENDER_ADDRESS;
    QString RECIEVE_NAME;
    QString RECIEVE_ADDRESS;
    QString MESSAGE_SUBJECT;
    QString MESSAGE_FILENAME; // empty when the message has no file row
};

// The list columns of MAIL_VIEW (every column but MAILBODY), in view order.
QString mailViewListColumns();
// The current row of a cursor whose select list is mailViewListColumns().
MailViewRow mailViewRowFrom(const Cursor& cursor);

// Calls visit for each stored message, newest first; visit returns false to stop.
Result<void> forEachStoredMessage(Connection& conn,
                                  const std::function<bool(const MailViewRow&)>& visit);

struct StoredFile {
    QString fileName; // Message_FileName
    QString fileExt;  // Message_FileExt
    QString path;     // where the bytes were written
    qint64 size = 0;
};

inline const QString kStoredMessageMissing = QStringLiteral("メッセージデータが見つかりません");

// What an export does with an entry that is already at its target path.
enum class ExistingTarget {
    Keep,    // the export fails (kind Exists); a link there, even a dangling one, counts
    Replace, // the entry itself is replaced: a link is replaced, never what it points to
};

inline const QString kExportTargetExists = QStringLiteral("ファイルが既にあります: %1");
inline const QString kExportTargetIsFolder = QStringLiteral("フォルダーです: %1");

// Writes the stored file's bytes unchanged to outPath. The bytes go to a new temporary file
// in outPath's folder (created exclusively, links never followed, owner-only) that takes the
// target's name only when complete, so a failed export leaves what was there and nothing is
// ever written through a link to outside the folder. Replace is the window's export (its
// save dialog asked before replacing).
Result<StoredFile> exportStoredFile(Connection& conn, const QString& messageId,
                                    const QDateTime& messageDate, const QString& outPath,
                                    ExistingTarget existing = ExistingTarget::Replace);

// Writes the stored file into workFolder under its stored name, reduced to a plain file
// name so that it cannot land outside the folder.
Result<StoredFile> FetchStoredFile(Connection& conn, const QString& messageId,
                                   const QDateTime& messageDate, const QString& workFolder);

// Deletes both rows of one message in one transaction.
Result<void> DeleteStoredMessage(Connection& conn, const QString& messageId,
                                 const QDateTime& messageDate);

} // namespace pv::store
