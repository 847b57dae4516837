#pragma once
// The one current message: the bibliographic fields, the body text, the two type codes
// and the file the message was read from. Field names are the database column names.

#include <QString>

namespace pv::message {

struct MessageRecord {
    QString Message_ID;
    QString Message_Date; // text form "yyyy/MM/dd hh:mm:ss", the date alone at midnight
    QString Account_Key;
    QString Sender_Name;
    QString Sender_Address;
    QString Recieve_Name;
    QString Recieve_Address;
    QString Message_Subject;
    QString MailBody;
    // A body too large to hold in memory: its text as UTF-8 in this file (MailBody empty).
    QString MailBodyFile;
    QString Message_dtype; // "0" none, "1" plain text, "2" HTML, "3" PGP
    QString Message_ftype; // "1" .eml, "2" .msg, "0" other
    QString SourceFile;

    // The record half of ClearMessageView: every field empty.
    void clear() { *this = MessageRecord{}; }
};

// File type code from the extension of a source file, compared without regard to case.
QString fileTypeCode(const QString& sourceFile);

} // namespace pv::message
