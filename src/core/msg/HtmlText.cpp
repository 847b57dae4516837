/*
 * Turns HTML into plain text in one forward pass, without building a tree. Tags either start or
 * end a hidden stretch, end a line, or simply vanish; text between them is copied with its
 * references decoded and its whitespace runs reduced to one space. A final step trims surplus
 * blank lines.
 */
#include "core/msg/HtmlText.h"

#include <QHash>

namespace pv::msg {

namespace {

// Elements whose content is no text of the message.
bool isHiddenElement(const QString& name) {
    return name == u"head" || name == u"style" || name == u"script" || name == u"title" ||
           name == u"xml";
}

// Elements that end a line of text.
bool breaksLine(const QString& name) {
    static const char* const names[] = {"br",  "p",  "div", "tr", "li", "h1", "h2",
                                        "h3",  "h4", "h5",  "h6", "table", "blockquote",
                                        "pre", "hr", "ul",  "ol"};
    for (const char* n : names)
        if (name == QLatin1String(n)) return true;
    return false;
}

// Takes the reference without its "&" and ";". A null result means it is unknown or invalid, and
// the caller then keeps the "&" as ordinary text.
QString decodeReference(const QString& ref) {
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("copy"), QStringLiteral("©")}, {QStringLiteral("reg"), QStringLiteral("®")},
        {QStringLiteral("yen"), QStringLiteral("¥")},
    };
    if (ref.startsWith(u'#')) {
        bool ok = false;
        // "#x41" is read as hexadecimal 41 and "#65" as decimal 65, both giving "A".
        const uint code = ref.size() > 1 && (ref[1] == u'x' || ref[1] == u'X')
                              ? ref.mid(2).toUInt(&ok, 16)
                              : ref.mid(1).toUInt(&ok, 10);
        // Rejects zero, surrogate halves and values past the end of Unicode, none of which stands
        // for a character.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString();
        const char32_t c = char32_t(code);
        return QString::fromUcs4(&c, 1);
    }
    return named.value(ref);
}

} // namespace

QString plainTextFromHtml(const QString& html) {
    QString out;
    out.reserve(html.size() / 2);
    QString hiddenUntil; // the closing tag that ends a hidden element
    // A space is written only when more text follows on the same line, so whitespace at the start
    // or end of a line disappears.
    bool pendingSpace = false;
    auto newline = [&] {
        while (out.endsWith(u' '))
            out.chop(1);
        out += QStringLiteral("\r\n");
        pendingSpace = false;
    };
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = html[i];
        if (c == u'<') {
            // Tested before ordinary tags, because a comment may contain ">". One that is not
            // closed swallows the rest of the input.
            if (html.mid(i, 4) == u"<!--") {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            const qsizetype end = html.indexOf(u'>', i + 1);
            if (end < 0) break;
            QString tag = html.mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
            const bool closing = tag.startsWith(u'/');
            if (closing) tag.remove(0, 1);
            qsizetype nameEnd = 0;
            // The colon belongs to the name, so a prefixed tag such as "p:x" is not taken for "p".
            while (nameEnd < tag.size() && (tag[nameEnd].isLetterOrNumber() || tag[nameEnd] == u':'))
                ++nameEnd;
            const QString name = tag.left(nameEnd).toLower();
            if (!hiddenUntil.isEmpty()) {
                // Only the closing tag of the same name ends the hidden stretch; other tags inside
                // it are ignored.
                if (closing && name == hiddenUntil) hiddenUntil.clear();
                continue;
            }
            // A self-closed element has no closing tag to wait for, so hiding it would lose all
            // the text after it.
            if (!closing && isHiddenElement(name) && !tag.endsWith(u'/')) {
                hiddenUntil = name;
                continue;
            }
            // <br> always ends a line; a block's start or end only when text is on the line.
            if (name == u"br")
                newline();
            else if (breaksLine(name) && !out.isEmpty() && !out.endsWith(u'\n'))
                newline();
            continue;
        }
        if (!hiddenUntil.isEmpty()) {
            ++i;
            continue;
        }
        if (c == u'&') {
            const qsizetype semi = html.indexOf(u';', i + 1);
            // The length limit, nine characters between "&" and ";", keeps a plain "&" from
            // pairing with a semicolon far off in the text.
            if (semi > i && semi - i <= 10) {
                const QString decoded = decodeReference(html.mid(i + 1, semi - i - 1));
                if (!decoded.isNull()) {
                    if (pendingSpace && !out.isEmpty() && !out.endsWith(u'\n')) out += u' ';
                    pendingSpace = false;
                    // Decoded characters are added directly, so a "&lt;" is not scanned again as
                    // the start of a tag.
                    out += decoded;
                    i = semi + 1;
                    continue;
                }
            }
        }
        if (c.isSpace()) {
            pendingSpace = true;
            ++i;
            continue;
        }
        if (pendingSpace && !out.isEmpty() && !out.endsWith(u'\n')) out += u' ';
        pendingSpace = false;
        out += c;
        ++i;
    }
    // No blank lines in runs of more than one, none at the ends.
    while (out.contains(QLatin1String("\r\n\r\n\r\n")))
        out.replace(QLatin1String("\r\n\r\n\r\n"), QLatin1String("\r\n\r\n"));
    while (out.startsWith(QLatin1String("\r\n")))
        out.remove(0, 2);
    while (out.endsWith(QLatin1String("\r\n")))
        out.chop(2);
    return out.trimmed();
}

} // namespace pv::msg
