/*
 * Fills a message record from one .msg file, given as a path or as bytes. The bytes are opened as
 * a mail item, whose properties pass through small helpers that clean up names and replace
 * Exchange directory names with Internet addresses; the body and attachments then decide the data
 * type. If opening fails, the result carries an error and data type "0". Once the item is open, a
 * missing property only leaves its field empty.
 */
#include "core/msg/MsgReader.h"

#include "core/base/NotSet.h"
#include "core/message/BodySelection.h"
#include "core/message/MessageDate.h"
#include "core/message/OwnAccount.h"

#include <QFile>

namespace pv::msg {

namespace {

const QString kTagTransportHeaders = kPropTagNamespace + QStringLiteral("0x007d001f");
const QString kTagMessageId = kPropTagNamespace + QStringLiteral("0x1035001f");
const QString kTagSenderName = kPropTagNamespace + QStringLiteral("0x0c1a001f");
const QString kTagSenderAddress = kPropTagNamespace + QStringLiteral("0x0c1f001f");
// Exchange senders: address type, PidTagSenderSmtpAddress, PidTagSentRepresentingSmtpAddress
// (property ids; read as Unicode or 8-bit strings).
constexpr const char* kIdSenderAddressType = "0c1e";
constexpr const char* kIdSenderSmtp = "5d01";
constexpr const char* kIdRepresentingSmtp = "5d02";
const QString kTagReceivedByName = kPropTagNamespace + QStringLiteral("0x0040001f");
const QString kTagReceivedByAddress = kPropTagNamespace + QStringLiteral("0x0076001f");
const QString kTagAttachExtension = kPropTagNamespace + QStringLiteral("0x3703001f");
const QString kTagAttachLongFilename = kPropTagNamespace + QStringLiteral("0x3707001f");

// Text strictly between the first open and the first close bracket, when both are there in
// that order; "<" ">" are looked for first, the full-width pair only when there is no "<".
std::optional<QString> bracketed(const QString& s) {
    qsizetype p = s.indexOf(QLatin1Char('<'));
    qsizetype q = s.indexOf(QLatin1Char('>'));
    if (p < 0) {
        p = s.indexOf(QChar(0xFF1C));
        q = s.indexOf(QChar(0xFF1E));
    }
    // The test also covers a missing close bracket, where q is -1. "<>" yields an empty string,
    // not nullopt, so callers take the empty text as the name.
    if (p >= 0 && p < q) return s.mid(p + 1, q - p - 1);
    return std::nullopt;
}

bool quoted(const QString& s) {
    // A lone quote mark both starts and ends the text, so the length test keeps it from counting
    // as a pair.
    return s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'));
}

// A failed read and an empty text look the same in the return value; only ok tells them apart.
QString propertyText(const OlPropertyAccessor& accessor, const QString& tag, bool* ok = nullptr) {
    Result<QVariant> v = accessor.GetProperty(tag);
    if (ok) *ok = v.ok();
    return v ? v->toString() : QString();
}

// An Internet address: one "@" with text on both sides, no blanks, no brackets.
bool isInternetAddress(const QString& a) {
    const qsizetype at = a.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == a.size() - 1 || a.indexOf(QLatin1Char('@'), at + 1) >= 0) return false;
    for (QChar ch : a)
        if (ch.isSpace() || ch == QLatin1Char('<') || ch == QLatin1Char('>')) return false;
    return true;
}

// The address of the From field of a header block (folded lines joined).
QString fromAddressOfHeaders(const QString& headers) {
    const QStringList lines = message::splitLines(headers);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Stopping at the blank line keeps a "From:" in the body text from being taken for the
        // header field.
        if (lines[i].isEmpty()) break; // the end of the header block
        if (!lines[i].startsWith(QLatin1String("From:"), Qt::CaseInsensitive)) continue;
        QString value = lines[i].mid(5);
        // A line that begins with a space or tab continues the field above it, so the address may
        // stand on a later line than "From:".
        for (qsizetype j = i + 1;
             j < lines.size() && !lines[j].isEmpty() &&
             (lines[j].front() == QLatin1Char(' ') || lines[j].front() == QLatin1Char('\t'));
             ++j)
            value += QLatin1Char(' ') + lines[j].trimmed();
        // The last pair of brackets is used because the display name before the address may
        // contain brackets too. Without a pair the whole value is tried as the address.
        const qsizetype p = value.lastIndexOf(QLatin1Char('<'));
        const qsizetype q = value.lastIndexOf(QLatin1Char('>'));
        const QString address = (p >= 0 && p < q ? value.mid(p + 1, q - p - 1) : value).trimmed();
        // The first From field decides; if it holds no proper address, no later one is tried.
        return isInternetAddress(address) ? address : QString();
    }
    return {};
}

// A string property by id, PT_UNICODE first, then PT_STRING8.
QString stringProperty(const OlPropertyAccessor& accessor, const char* id) {
    for (const char* type : {"001f", "001e"}) {
        const QString tag =
            kPropTagNamespace + QStringLiteral("0x") + QLatin1String(id) + QLatin1String(type);
        Result<QVariant> v = accessor.GetProperty(tag);
        // An empty value counts as missing here, so an empty Unicode property still lets the 8-bit
        // one be tried.
        if (v && !v->toString().isEmpty()) return v->toString();
    }
    return {};
}

} // namespace

QString msgSenderAddress(const QString& senderAddress, const QString& addressType,
                         const QString& senderSmtp, const QString& representingSmtp,
                         const QString& transportHeaders) {
    // Exchange senders carry a directory path instead of an address. They are recognised by type
    // "EX" or, when the type is not given, by a leading slash with no "@" anywhere.
    const bool directoryName =
        addressType.trimmed().compare(QLatin1String("EX"), Qt::CaseInsensitive) == 0 ||
        (senderAddress.startsWith(QLatin1Char('/')) && !senderAddress.contains(QLatin1Char('@')));
    if (!directoryName) return senderAddress;
    // The sender's own address goes before that of the person represented; either is used only if
    // it is a well-formed Internet address.
    for (const QString& smtp : {senderSmtp.trimmed(), representingSmtp.trimmed()})
        if (isInternetAddress(smtp)) return smtp;
    const QString fromHeaders = fromAddressOfHeaders(transportHeaders);
    // With no better address found, the directory path is kept so that the field does not become
    // empty.
    return fromHeaders.isEmpty() ? senderAddress : fromHeaders;
}

// Brackets win over quotes, and quotes inside the brackets stay.
QString msgSenderName(const QString& s) {
    if (std::optional<QString> inner = bracketed(s)) return *inner;
    if (quoted(s)) return s.mid(1, s.size() - 2);
    return s;
}

// Differs from msgSenderName in that quotes are also removed from bracketed text: a name given as
// <"A"> becomes A.
QString msgRecieveName(const QString& r) {
    QString name = bracketed(r).value_or(r);
    if (quoted(name)) name = name.mid(1, name.size() - 2);
    return name;
}

QString msgRecieveAddress(const QString& a, const QString& recieveName,
                          const QStringList& mailAccounts) {
    if (!a.contains(QLatin1String("/O=FIRST"), Qt::CaseInsensitive) &&
        !a.contains(QLatin1String("/OU=EXCHANGE"), Qt::CaseInsensitive))
        return a;
    const QString compact = QString(recieveName).remove(QLatin1Char(' '));
    // An empty string is contained in every string, so without this check a blank name would match
    // the first Outlook account.
    if (compact.isEmpty()) return {};
    // Only the first ten accounts are considered, and blank or placeholder entries are passed
    // over.
    for (const QString& v : mailAccounts.mid(0, 10)) {
        if (v.isEmpty() || v == pv::kDummyData) continue;
        if (v.contains(compact, Qt::CaseInsensitive) &&
            v.contains(QLatin1String("Outlook"), Qt::CaseInsensitive)) {
            const qsizetype p = v.indexOf(QLatin1Char('<'));
            const qsizetype q = v.indexOf(QLatin1Char('>'));
            // The first matching account decides: if it has no bracketed address the result is
            // empty, and later accounts are not tried.
            return (p >= 0 && p < q) ? v.mid(p + 1, q - p - 1) : QString();
        }
    }
    return {};
}

MsgReadResult readMsgMessageFromBytes(QByteArray bytes, const QString& sourceFile,
                                      const MsgReadOptions& options) {
    MsgReadResult result;
    message::MessageRecord& rec = result.record;
    rec.SourceFile = sourceFile;
    rec.Message_ftype = message::fileTypeCode(sourceFile);
    int dataType = 0;

    // A compound file begins with its signature; anything else is no Outlook message at all.
    static const QByteArray kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Must be taken before bytes is moved into the open call; it is needed afterwards to choose
    // the error code.
    const bool compound = bytes.startsWith(kSignature);
    Result<OlMailItem> opened = openSharedItemFromBytes(std::move(bytes));
    if (!opened) {
        result.error = kOpenFailedText;
        // With the signature present the file is a damaged or unsupported compound file; without
        // it, it is not a mail at all.
        result.errorCode = compound ? ErrorCode::BadInput : ErrorCode::NotAMail;
        rec.Message_dtype = QStringLiteral("0");
        return result;
    }
    result.opened = true;
    auto item = std::make_shared<const OlMailItem>(std::move(opened).value());
    // The result shares ownership, so the item outlives this function for callers that need it
    // later.
    result.item = item;
    const OlPropertyAccessor props = item->PropertyAccessor();

    // Transport headers, message id and date: only received mail has all three, so a missing
    // one leaves its field empty (a blank id is refused by the store step, not here).
    result.transportHeaders = propertyText(props, kTagTransportHeaders);
    rec.Message_ID = propertyText(props, kTagMessageId);
    if (const std::optional<QDateTime> when = item->messageTime())
        rec.Message_Date = message::formatMessageDate(*when);
    rec.Account_Key.clear();

    // The remaining fields are guarded one by one: a missing property leaves its field empty.
    rec.Sender_Name = msgSenderName(propertyText(props, kTagSenderName));
    // If the Unicode headers are empty, stringProperty also tries the 8-bit form. That text serves
    // only this address lookup; result.transportHeaders stays empty.
    rec.Sender_Address = msgSenderAddress(
        propertyText(props, kTagSenderAddress), stringProperty(props, kIdSenderAddressType),
        stringProperty(props, kIdSenderSmtp), stringProperty(props, kIdRepresentingSmtp),
        result.transportHeaders.isEmpty() ? stringProperty(props, "007d")
                                          : result.transportHeaders);
    rec.Recieve_Name = msgRecieveName(propertyText(props, kTagReceivedByName));
    // Order matters for the next two fields: the address lookup needs the cleaned name from the
    // line above, and matchOwnAccount then needs both before it replaces the name.
    rec.Recieve_Address = msgRecieveAddress(propertyText(props, kTagReceivedByAddress),
                                            rec.Recieve_Name, options.mailAccounts);
    rec.Recieve_Name =
        message::matchOwnAccount(rec.Recieve_Name, rec.Recieve_Address, options.mailAccounts);
    rec.Message_Subject = item->Subject();

    auto normalised = [&](const QString& text) {
        return options.removeLF ? message::NormalizeLineBreaks(text) : text;
    };
    const OlAttachments attachments = item->Attachments();
    QString view;
    if (attachments.Count() == 0) {
        // The record keeps the plain body even when HTML exists; the HTML goes into the result
        // separately and raises the type from 1 to 2.
        view = item->body();
        dataType = 1;
        const QString html = item->htmlbody();
        if (!html.isEmpty()) {
            dataType = 2;
            result.htmlBody = html;
            result.showHtml = true;
        }
    } else {
        result.hasAttachments = true;
        // For an encrypted multipart message the body is not read here. The type stays 0 and the
        // view empty unless the loop below finds the .asc part.
        if (!result.transportHeaders.contains(
                QLatin1String("Content-Type: multipart/encrypted;"))) {
            dataType = 1;
            view = normalised(item->body());
        }
        // Outlook collections count from 1, so the last index is Count() itself.
        for (int i = 1; i <= attachments.Count(); ++i) {
            Result<OlAttachment> att = attachments.Item(i);
            if (!att) continue;
            const QString name = att->DisplayName();
            if (name.isEmpty()) continue;
            // An attachment without an extension property is simply not the encrypted part.
            const QString ext =
                propertyText(att->PropertyAccessor(), kTagAttachExtension).toLower();
            // The extension is compared with its dot and in lower case. Other attachments are only
            // listed by name, while the .asc part is left out of attachmentNames.
            if (ext != QLatin1String(".asc")) {
                result.attachmentNames.append(name);
                continue;
            }
            (void)propertyText(att->PropertyAccessor(), kTagAttachLongFilename);
            dataType = 3;
            result.encryptedPart = true;
            // Read again here because the branch for encrypted multipart messages above left the
            // view empty.
            view = normalised(item->body());
            for (const QString& line : message::splitLines(view))
                if (line.contains(QLatin1String("OpenPGP message")))
                    result.openPgpPlaceholder = true;
        }
    }
    rec.MailBody = view;
    rec.Message_dtype = QString::number(dataType);
    result.completed = true;
    return result;
}

MsgReadResult readMsgMessage(const QString& path, const MsgReadOptions& options) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        MsgReadResult result;
        result.record.SourceFile = path;
        result.record.Message_ftype = message::fileTypeCode(path);
        result.record.Message_dtype = QStringLiteral("0");
        result.error = kOpenFailedText;
        // A file that exists but cannot be opened is an I/O error, which callers can tell apart
        // from a wrong path.
        result.errorCode = f.exists() ? ErrorCode::Io : ErrorCode::NotFound;
        return result;
    }
    return readMsgMessageFromBytes(f.readAll(), path, options);
}

} // namespace pv::msg
