/*
 * Renders stored-message rows and whole mail records for the terminal or for scripts. A row goes
 * either to mailViewRowJson or into padded text columns, as the parsed format decides. The text
 * columns line up because the heading and the rows pass through fitToWidth with the same two
 * constants, and fitToWidth measures by terminal columns, not by QChar count.
 */
#include "cli/CliOutput.h"

#include "cli/CliRowJson.h"

namespace pv::cli {

namespace {

constexpr int kDateColumns = 19; // "yyyy/mm/dd hh:nn:ss"
constexpr int kSenderColumns = 28;

// Example: 日 (U+65E5) falls in 0x4E00-0x9FFF and is wide; half-width katakana start at U+FF61,
// just past 0xFF60, and are not.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The zero-width tests come before isWide because some marks lie inside its ranges: U+3099 is a
// combining mark within 0x3041-0x33FF and must count 0, not 2.
int charWidth(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing || c == 0x200B) return 0;
    return isWide(c) ? 2 : 1;
}

// One line of a field: line breaks and tabs of a subject or a name become blanks.
QString oneLine(QString text) {
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    return text;
}

} // namespace

// Presence is tested as well as the value, so a missing option gives Json while an empty value
// that was given ends in the usage error.
Result<OutputFormat> outputFormatOf(const CliArguments& args) {
    const QString value = args.value(QStringLiteral("--format"));
    if (!args.has(QStringLiteral("--format")) || value == QLatin1String("json"))
        return OutputFormat::Json;
    if (value == QLatin1String("text")) return OutputFormat::Text;
    return makeError(ErrorCode::Usage,
                     QStringLiteral("--format takes text or json, not '%1'").arg(value));
}

int displayWidth(const QString& text) {
    int width = 0;
    // UCS-4 joins surrogate pairs, so U+1F600 is measured once as 2 columns instead of as two
    // halves.
    for (const char32_t c : text.toUcs4())
        width += charWidth(c);
    return width;
}

// Width must be at least 1, since a cut text always gets the ellipsis. Example for width 4 and
// "日本語" (6 columns): 日 brings used to 2, 本 would make 4 > 3 and stops the loop, the ellipsis makes
// 3, and one blank fills the column a wide character could not.
QString fitToWidth(const QString& text, int width) {
    if (displayWidth(text) <= width)
        return text + QString(width - displayWidth(text), QLatin1Char(' '));
    QString out;
    int used = 0;
    for (const char32_t c : text.toUcs4()) {
        const int w = charWidth(c);
        if (used + w > width - 1) break; // room for the ellipsis
        out += QString::fromUcs4(&c, 1);
        used += w;
    }
    out += QChar(0x2026);
    used += 1;
    return out + QString(width - used, QLatin1Char(' '));
}

QByteArray mailListTextHeader() {
    return (fitToWidth(QStringLiteral("日時"), kDateColumns) + QStringLiteral("  ") +
            fitToWidth(QStringLiteral("送信者"), kSenderColumns) + QStringLiteral("  題目\n"))
        .toUtf8();
}

QByteArray mailListTextRow(const store::MailViewRow& row) {
    const QString sender =
        row.SENDER_NAME.trimmed().isEmpty() ? row.SENDER_ADDRESS : row.SENDER_NAME;
    // The subject comes last, so it is neither cut nor padded.
    return (fitToWidth(row.MESSAGE_DATE.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                       kDateColumns) +
            QStringLiteral("  ") + fitToWidth(oneLine(sender), kSenderColumns) +
            QStringLiteral("  ") + oneLine(row.MESSAGE_SUBJECT) + QLatin1Char('\n'))
        .toUtf8();
}

QByteArray mailListLine(const store::MailViewRow& row, OutputFormat format) {
    return format == OutputFormat::Text ? mailListTextRow(row) : mailViewRowJson(row) + '\n';
}

QString recordText(const CliMailRecord& mail) {
    const auto& r = mail.record;
    const auto person = [](const QString& name, const QString& address) {
        if (name.isEmpty()) return address;
        if (address.isEmpty()) return name;
        // The two-argument arg() fills both places in one pass, so a "%2" inside a name stays as
        // it is.
        return QStringLiteral("%1 <%2>").arg(name, address);
    };
    QStringList lines{
        QStringLiteral("日時: ") + r.Message_Date,
        QStringLiteral("送信者: ") + oneLine(person(r.Sender_Name, r.Sender_Address)),
        QStringLiteral("受信者: ") + oneLine(person(r.Recieve_Name, r.Recieve_Address)),
        QStringLiteral("題目: ") + oneLine(r.Message_Subject),
        QStringLiteral("メッセージID: ") + r.Message_ID,
    };
    if (!r.Account_Key.isEmpty()) lines << QStringLiteral("アカウント: ") + r.Account_Key;
    if (!mail.attachments.isEmpty())
        lines << QStringLiteral("添付: ") + mail.attachments.join(QStringLiteral(", "));
    // Only CR LF pairs are changed; the empty string added before the body becomes the blank line
    // after join.
    QString body = r.MailBody;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines << QString() << body;
    return lines.join(QLatin1Char('\n'));
}

} // namespace pv::cli
