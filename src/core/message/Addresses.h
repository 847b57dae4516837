#pragma once
// Sender and receiver fields from raw address headers, and own-account matching against the
// MailAccount parameters.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/message/OwnAccount.h"

namespace pv::message {

struct Mailbox {
    QString name;    // display name: quoted string unquoted, encoded words decoded
    QString address; // the address itself, without angle brackets
};

// The first mailbox of a raw From/To/Cc value.
Mailbox firstMailbox(const QByteArray& rawValue);

// Sender_Name rule: one pair of enclosing "'" or full-width "＜" "＞" removed.
QString stripSenderNameQuotes(const QString& name);

struct Receiver {
    QString name;
    QString address;
};

// Receiver fields from the raw "To" value: the display part before the first "<"
// (encoded words decoded, one pair of double then single quotes removed) and the text
// between the first "<" and the first ">" (or the whole value).
Receiver receiverFromRawTo(const QString& rawTo);

} // namespace pv::message
