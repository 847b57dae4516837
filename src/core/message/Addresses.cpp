/*
 * Extracts names and addresses from mail headers and tidies the names for display. For a raw
 * header value, the text is cut at the first top-level comma, split into name and address, and the
 * name is then unquoted and decoded. Text from a To field takes a simpler route that splits at the
 * angle brackets without looking for commas. A separate lookup replaces a missing or address-like
 * receiver name with the name from a list of own accounts. The functions share no state and report
 * no errors; what cannot be parsed ends up in the address or is returned unchanged.
 */
#include "core/message/Addresses.h"

#include "core/base/NotSet.h"
#include "core/message/HeaderText.h"

namespace pv::message {

namespace {

// Unquotes RFC 5322 quoted strings and drops comments outside them.
QString unquotePhrase(const QString& text) {
    // For example, "Doe, J" (work) in its quotes becomes Doe, J without them.
    QString out;
    bool inQuote = false;
    int commentDepth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuote) {
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the string.
                out += text[++i];
            } else if (c == QLatin1Char('"')) {
                inQuote = false;
            } else {
                out += c;
            }
        } else if (commentDepth > 0) {
            // Comments can nest, so only the parenthesis that brings the depth back to 0 ends one.
            if (c == QLatin1Char('('))
                ++commentDepth;
            else if (c == QLatin1Char(')'))
                --commentDepth;
        } else if (c == QLatin1Char('"')) {
            inQuote = true;
        } else if (c == QLatin1Char('(')) {
            commentDepth = 1;
        } else {
            out += c;
        }
    }
    // Also collapses the run of spaces that a dropped comment leaves behind.
    return out.simplified();
}

// The text of the first top-level comment, for "addr (Name)".
QString firstComment(const QString& text) {
    // Reaching to the last ')' keeps nested parentheses whole: "a@b (X (Y))" gives "X (Y)".
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open) return QString();
    return text.mid(open + 1, close - open - 1).trimmed();
}

// The first mailbox's text: up to a top-level ',' (outside quotes, comments, brackets).
QString firstEntry(const QString& text) {
    // For "Doe, J" <a@b>, c@d the first comma is inside quotes and is passed over; the second one
    // ends the entry.
    bool inQuote = false;
    int depth = 0;
    bool inAngle = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuote) {
            // Skips the escaped character so that an escaped quote does not close the string.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inQuote = false;
        } else if (c == QLatin1Char('"')) {
            inQuote = true;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && depth > 0) {
            --depth;
        } else if (c == QLatin1Char('<') && depth == 0) {
            inAngle = true;
        } else if (c == QLatin1Char('>') && depth == 0) {
            inAngle = false;
        } else if (c == QLatin1Char(',') && depth == 0 && !inAngle) {
            return text.left(i);
        }
    }
    // Without a top-level comma the whole text is the entry.
    return text;
}

// Position of the first '<' outside quotes, or -1.
qsizetype angleOutsideQuotes(const QString& text) {
    // In "a<b" <c@d> the '<' at position 2 is quoted, so the result is 6.
    bool inQuote = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuote) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inQuote = false;
        } else if (c == QLatin1Char('"')) {
            inQuote = true;
        } else if (c == QLatin1Char('<')) {
            return i;
        }
    }
    return -1;
}

} // namespace

Mailbox firstMailbox(const QByteArray& rawValue) {
    QString entry = firstEntry(rawHeaderToText(rawValue)).trimmed();
    // Group syntax "group: a@b, c@d;": take the first member.
    Mailbox box;
    const qsizetype lt = angleOutsideQuotes(entry);
    if (lt >= 0) {
        const qsizetype gt = entry.indexOf(QLatin1Char('>'), lt);
        // When the closing '>' is missing, the length -1 takes everything to the end of the entry.
        box.address = entry.mid(lt + 1, gt < 0 ? -1 : gt - lt - 1).trimmed();
        QString phrase = entry.left(lt);
        // Encoded words inside quoted strings are common in Japanese mail: decode after unquoting.
        box.name = decodeEncodedWords(unquotePhrase(phrase)).trimmed();
    } else {
        // Form without brackets: "a@b (Name)" gives the address a@b and the name Name, and a bare
        // address leaves the name empty.
        const QString comment = firstComment(entry);
        const qsizetype open = entry.indexOf(QLatin1Char('('));
        box.address = (open >= 0 ? entry.left(open) : entry).trimmed();
        box.name = decodeEncodedWords(comment).trimmed();
    }
    // The size check matters because a single quote mark both starts and ends with itself.
    if (box.address.startsWith(QLatin1Char('"')) && box.address.endsWith(QLatin1Char('"')) &&
        box.address.size() >= 2)
        box.address = box.address.mid(1, box.address.size() - 2);
    return box;
}

QString stripSenderNameQuotes(const QString& name) {
    if (name.size() >= 2) {
        const bool single = name.startsWith(QLatin1Char('\'')) && name.endsWith(QLatin1Char('\''));
        // U+FF1C and U+FF1E are the full-width '<' and '>'. Only one surrounding pair is removed,
        // and both ends must be of the same kind.
        const bool fullWidth = name.startsWith(QChar(0xFF1C)) && name.endsWith(QChar(0xFF1E));
        if (single || fullWidth) return name.mid(1, name.size() - 2);
    }
    return name;
}

Receiver receiverFromRawTo(const QString& t) {
    Receiver r;
    const qsizetype p = t.indexOf(QLatin1Char('<'));
    if (p >= 0) {
        QString d = t.left(p).trimmed();
        // Decoding also covers Q encoding and charsets beyond UTF-8 and ISO-2022-JP.
        if (d.contains(QLatin1String("=?"))) d = decodeEncodedWords(d);
        // Double quotes come off before single ones, so "'Taro'" loses both layers. This runs
        // after decoding and therefore also strips quotes that were inside an encoded word.
        if (d.size() >= 2 && d.startsWith(QLatin1Char('"')) && d.endsWith(QLatin1Char('"')))
            d = d.mid(1, d.size() - 2);
        if (d.size() >= 2 && d.startsWith(QLatin1Char('\'')) && d.endsWith(QLatin1Char('\'')))
            d = d.mid(1, d.size() - 2);
        r.name = d;
    }
    const qsizetype q = t.indexOf(QLatin1Char('>'));
    // Without a '<' followed by the first '>', the whole text becomes the address.
    if (p >= 0 && p < q)
        r.address = t.mid(p + 1, q - p - 1);
    else
        r.address = t;
    return r;
}

QString matchOwnAccount(const QString& recieveName, const QString& recieveAddress,
                        const QStringList& mailAccounts) {
    // Empty entries and those holding kDummyData carry no account and are skipped.
    const auto usable = [](const QString& v) { return !v.isEmpty() && v != pv::kDummyData; };
    // At most the first ten accounts are looked at.
    const int count = int(std::min<qsizetype>(mailAccounts.size(), 10));
    // With no name but the address a@b, the account "Office <A@B>" matches without regard to case
    // and gives "Office". If no account matches, the name stays empty.
    if (recieveName.isEmpty() && !recieveAddress.isEmpty()) {
        const QString needle = QLatin1Char('<') + recieveAddress + QLatin1Char('>');
        for (int n = 0; n < count; ++n) {
            const QString& v = mailAccounts[n];
            if (usable(v) && v.contains(needle, Qt::CaseInsensitive)) {
                QString rest = v;
                rest.remove(needle, Qt::CaseInsensitive);
                return rest.trimmed();
            }
        }
        return recieveName;
    }
    // A name containing '@' is taken as an address and looked up the same way, but here the case
    // must match.
    if (recieveName.contains(QLatin1Char('@'))) {
        const QString needle = QLatin1Char('<') + recieveName + QLatin1Char('>');
        for (int n = 0; n < count; ++n) {
            const QString& v = mailAccounts[n];
            if (usable(v) && v.contains(needle)) {
                QString rest = v;
                rest.remove(needle);
                return rest.trimmed();
            }
        }
    }
    // An ordinary name, or one that no account matched, is returned as it came.
    return recieveName;
}

} // namespace pv::message
