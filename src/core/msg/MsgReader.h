#pragma once
// Reading an Outlook .msg file into the message record, the body texts and attachment
// list I: the non-window half of the .msg load, driven through the Outlook-style item of
// OutlookItem.h. postvault-cli's "record" command prints its record for .msg files.

#include "core/message/MessageRecord.h"
#include "core/msg/OutlookItem.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace pv::msg {

// Shown when the file cannot be opened as a message (not a compound file, no message
// properties, unreadable).
inline const QString kOpenFailedText =
    QStringLiteral("このファイルはOutlookのメッセージとして読めません\r\n"
                   "ファイルが壊れているか、メッセージ(.msg)の形式ではありません");

struct MsgReadOptions {
    QStringList mailAccounts; // MailAccount1..10 parameter values, raw
    bool removeLF = false;    // the "RemoveLF" parameter is "1": NormalizeLineBreaks the body
};

struct MsgReadResult {
    bool opened = false;                     // the file opened as a message
    bool completed = false;                  // every step ran (always so once opened)
    QString error;                           // kOpenFailedText when !opened
    ErrorCode errorCode = ErrorCode::Failed; // NotAMail: not a compound file; BadInput: damaged
    message::MessageRecord record;           // MailBody is the text view's text
    QString transportHeaders;                // the raw text buffer (PidTagTransportMessageHeaders)
    QString htmlBody;                        // the HTML for the view; set only when it is shown
    bool showHtml = false;                   // no attachments and a non-empty htmlbody
    bool hasAttachments = false; // the page control goes to page 1 (list I), else page 0
    QStringList attachmentNames; // list I rows, in order (display names)
    bool encryptedPart = false;  // an ".asc" attachment was found (data type "3")
    // A text view line holds "OpenPGP message" (the add-in has not decrypted the part yet):
    // the window appends body() once more, asks for the passphrase and reads the file again.
    bool openPgpPlaceholder = false;
    std::shared_ptr<const OlMailItem> item; // the opened item, for saving attachments
};

// Loads path (the caller's working copy) with the rules of the .msg import. Never throws;
// the record's SourceFile is path and Message_ftype follows its extension. What the file
// does not hold stays empty and the load goes on: no transport headers (Memo1 empty), no
// Internet message id, no delivery time (the date then comes from the submit time, else the
// creation time, else stays empty). Sent items, drafts, appointments, contacts, notes and
// tasks all load with their subject and body.
MsgReadResult readMsgMessage(const QString& path, const MsgReadOptions& options = {});
// The same for bytes already in memory (sourceFile only names them in the record).
MsgReadResult readMsgMessageFromBytes(QByteArray bytes, const QString& sourceFile,
                                      const MsgReadOptions& options = {});

// The field rules, on their own.
QString msgSenderName(const QString& senderName);
QString msgRecieveName(const QString& receivedByName);
// The receiver address: an Exchange directory name ("/O=FIRST", "/OU=EXCHANGE") is replaced
// by the address of the MailAccount parameter that names the receiver and "Outlook".
QString msgRecieveAddress(const QString& receivedByAddress, const QString& recieveName,
                          const QStringList& mailAccounts);
// The sender address: the sender e-mail address property, unless it is an Exchange directory
// name (an X.500 DN such as "/O=EXCHANGELABS/OU=.../CN=...", or address type "EX"); then the
// Internet address the file also holds: PidTagSenderSmtpAddress, else
// PidTagSentRepresentingSmtpAddress, else the From field of the transport headers. Without
// any of them the directory name stays.
QString msgSenderAddress(const QString& senderAddress, const QString& addressType,
                         const QString& senderSmtp, const QString& representingSmtp,
                         const QString& transportHeaders);

} // namespace pv::msg
