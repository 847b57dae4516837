#pragma once
// The message one recipient gets, written with GMime: text/plain, or multipart/mixed with the
// body and one application/octet-stream part per attachment; the body in base64 in the
// recipient's charset; subject and sender name as B encoded words in that charset (our own
// ISO-2022-JP encoder, so no character is silently lost); To with the address only.

#include "core/base/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace pv::send {

struct MailContent {
    QString fromName;
    QString fromAddress;
    QString toAddress;
    QString subject;         // already normalised
    QString body;            // already personalised and normalised
    QString charset;         // "ISO-2022-JP" or "UTF-8"
    QStringList attachments; // full paths, in list order
    QDateTime date;          // invalid: now
};

// The whole message in CR LF form, ready for SMTP DATA or a mail program's input.
// Fails when an attachment cannot be read (named in the error).
Result<QByteArray> buildMessage(const MailContent& content);

// A header value as B encoded words in the charset, folded between words (plain ASCII
// without specials stays as it is): each word at most 75 characters, the first at most
// firstLineRoom (what the field name leaves of a 76-character line).
QByteArray encodedWords(const QString& text, const QString& charset, int firstLineRoom = 75);

} // namespace pv::send
