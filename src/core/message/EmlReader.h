#pragma once
// Reading an .eml into the message record and the body selection: the whole load of one
// mail file, each step guarded on its own so that one bad field stays empty.

#include "core/base/Result.h"
#include "core/message/BodySelection.h"
#include "core/message/MessageRecord.h"
#include "core/message/MimeReader.h"

#include <QStringList>
#include <memory>

namespace pv::message {

struct EmlReadOptions {
    QStringList mailAccounts;  // MailAccount1..10 parameter values
    bool wantRawLines = false; // fill rawLines/bodyRawLines (the hidden raw buffers)
    // A plain body larger than largeBodyThreshold (as encoded) is not read into the record:
    // its text goes to a new file in this folder (record.MailBodyFile, the caller removes it),
    // so a huge message costs bounded memory. Empty: every body is read whole.
    QString largeBodyFolder;
    qint64 largeBodyThreshold = 16 << 20;
};

struct EmlReadResult {
    bool opened = false; // the file could be read, and it is a mail
    QString error;       // why not, when !opened
    ErrorCode errorCode = ErrorCode::Failed; // NotAMail for a file that holds no mail
    MessageRecord record;
    BodySelection body;
    QStringList rawLines;               // the file's lines as UTF-8 text
    QStringList bodyRawLines;           // rawLines from the header line count on
    std::shared_ptr<MimeReader> reader; // the parsed message, for attachment look-ups
};

// The record and body of an .eml. The record's SourceFile is path. A file that cannot be read
// or is no mail (looksLikeMail) is not opened: its record stays empty.
EmlReadResult readEml(const QString& path, const EmlReadOptions& options = {});

// The record half alone, from a loaded reader.
MessageRecord recordFromReader(const MimeReader& reader, const QStringList& mailAccounts);

// The X-Apparently-To date fallback ("addr;Wed, 3 Jun 2020 12:34:56 +0000"), as text form.
QString dateFromApparentlyTo(const QString& value);

} // namespace pv::message
