/*
 * Loads one mail file in a fixed order: parse it, check that its first bytes look like mail, then
 * fill the record, the body selection and the type codes. Failures to open come back as error
 * values and end the load, while exceptions in later steps are swallowed one step at a time. The
 * reader travels in the result because its parts point into the message it owns.
 */
#include "core/message/EmlReader.h"

#include "core/message/Addresses.h"
#include "core/message/HeaderText.h"
#include "core/message/MailFileCheck.h"
#include "core/message/MessageDate.h"

namespace pv::message {

namespace {

template <typename F> void guarded(F&& step) {
    try {
        step();
    } catch (...) {
        // A failing step leaves its field empty; the load goes on.
    }
}

} // namespace

// For "addr;Wed, 3 Jun 2020 12:34:56 +0000" the items 3, 2, 1 and 4 give "2020/06/3 12:34:56",
// which is parsed and written again as "2020/06/03 12:34:56". An unknown month becomes "0", fails
// the date check and gives an empty result.
QString dateFromApparentlyTo(const QString& value) {
    if (value.trimmed().isEmpty()) return QString();
    const QString last = value.split(QLatin1Char(';')).last().trimmed();
    const QStringList items = last.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (items.size() < 5) return QString();
    const QString text = items[3] + QLatin1Char('/') + MonthNumber(items[2]) + QLatin1Char('/') +
                         items[1] + QLatin1Char(' ') + items[4];
    const auto parsed = parseMessageDate(text);
    return parsed ? formatMessageDate(*parsed) : QString();
}

MessageRecord recordFromReader(const MimeReader& reader, const QStringList& mailAccounts) {
    MessageRecord r;
    guarded([&] { r.Message_ID = reader.header("Message-Id"); });
    guarded([&] {
        const QDateTime date = reader.date();
        if (date.isValid())
            r.Message_Date = formatMessageDate(date);
        else
            r.Message_Date = dateFromApparentlyTo(reader.header("X-Apparently-To"));
    });
    guarded([&] { r.Account_Key = reader.header("X-Account-Key"); });
    guarded([&] {
        const Mailbox from = reader.from();
        r.Sender_Name = stripSenderNameQuotes(from.name);
        r.Sender_Address = from.address;
    });
    guarded([&] {
        const Receiver to = receiverFromRawTo(reader.header("To"));
        r.Recieve_Name = to.name;
        r.Recieve_Address = to.address;
    });
    // Runs after the "To" step, whose name and address it reads. With its own guard, a failure
    // here keeps the name already found.
    guarded(
        [&] { r.Recieve_Name = matchOwnAccount(r.Recieve_Name, r.Recieve_Address, mailAccounts); });
    guarded([&] { r.Message_Subject = reader.subject(); });
    return r;
}

EmlReadResult readEml(const QString& path, const EmlReadOptions& options) {
    EmlReadResult result;
    result.reader = std::make_shared<MimeReader>();
    MimeReader& reader = *result.reader;
    // Even an unopened file gets its path and both type codes in the record, with "0" as the body
    // type.
    auto notOpened = [&](const QString& error, ErrorCode code) {
        result.error = error;
        result.errorCode = code;
        result.record.SourceFile = path;
        result.record.Message_ftype = fileTypeCode(path);
        result.record.Message_dtype = QStringLiteral("0");
        return result;
    };
    if (auto loaded = reader.load(path); !loaded)
        return notOpened(loaded.error(), loaded.errorCode());
    // Must follow load, which fills the bytes that fileView shows.
    if (!looksLikeMail(reader.fileView()))
        return notOpened(kNotAMailFile, ErrorCode::NotAMail);
    result.opened = true;
    if (options.wantRawLines) {
        guarded([&] {
            result.rawLines = splitLines(QString::fromUtf8(reader.fileBytes()));
            // With five header lines, bodyRawLines starts at rawLines[5], the blank separator
            // line.
            result.bodyRawLines = result.rawLines.mid(reader.headerLineCount());
        });
    }
    result.record = recordFromReader(reader, options.mailAccounts);
    guarded([&] { result.body = selectBody(reader); });
    int dtype = result.body.mDatType;
    // An armored block outranks the plain or HTML type.
    if (result.body.pgpFound) dtype = 3;
    result.record.Message_dtype = QString::number(dtype).left(1);
    result.record.MailBody = result.body.plainText.value_or(QString());
    result.record.Message_ftype = fileTypeCode(path);
    result.record.SourceFile = path;
    return result;
}

} // namespace pv::message
