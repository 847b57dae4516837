/*
 * Takes a recipient line apart leniently and judges it strictly, in functions that do not call
 * each other. SplitAddressEntry cuts the line into items, reads the last one as address plus
 * charset option and joins the earlier ones into the name; it reports no errors. entryProblem
 * looks at the raw line and addressProblem at one bare address; both return the text of the first
 * problem found, or an empty string.
 */
#include "core/send/AddressEntry.h"

#include <QStringList>

namespace pv::send {
namespace {

// Items of a comma-separated list in which blanks outside double quotes also separate and a
// double-quoted run is one item without its quotes. Empty items are dropped.
QStringList splitItems(const QString& text) {
    QStringList items;
    QString current;
    bool quoted = false;
    bool hadQuotes = false;
    auto flush = [&] {
        if (!current.isEmpty() || hadQuotes) items << current;
        current.clear();
        hadQuotes = false;
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            if (quoted) {
                quoted = false;
                hadQuotes = true;
                flush(); // the quoted run is an item of its own
            } else {
                quoted = true;
                hadQuotes = true;
            }
        } else if (!quoted &&
                   (c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            flush();
        } else {
            current += c;
        }
    }
    // The last item has no separator after it. An unclosed quote also ends here, its blanks and
    // commas kept.
    flush();
    return items;
}

} // namespace

AddressParts SplitAddressEntry(const QString& entry) {
    AddressParts parts;
    QString text = entry;
    text.replace(QChar(0x201D), QLatin1Char('"'));

    const QStringList items = splitItems(text);
    // A line of nothing but blanks and commas has no items; it comes back unchanged as the
    // address, which addressProblem refuses.
    if (items.isEmpty()) {
        parts.address = text;
        return parts;
    }
    // An option written apart from the address ("<a@b.jp> >J") belongs to it.
    QStringList merged = items;
    while (merged.size() >= 2) {
        QString rest = merged.last().trimmed();
        rest.remove(QLatin1String(">U"), Qt::CaseInsensitive);
        rest.remove(QLatin1String(">J"), Qt::CaseInsensitive);
        if (!rest.isEmpty()) break;
        const QString option = merged.takeLast();
        merged.last() += option;
    }
    const QStringList& items_ = merged;
    QString address = items_.last().trimmed();
    if (address.contains(QLatin1String(">U"), Qt::CaseInsensitive)) {
        parts.charset = QStringLiteral("UTF-8");
        address.remove(QLatin1String(">U"), Qt::CaseInsensitive);
    } else if (address.contains(QLatin1String(">J"), Qt::CaseInsensitive)) {
        parts.charset = QStringLiteral("ISO-2022-JP");
        address.remove(QLatin1String(">J"), Qt::CaseInsensitive);
    }
    static const QString strip = QStringLiteral("＜＞（）［］；：￥／<>()[];:\\/");
    for (const QChar c : strip)
        address.remove(c);
    parts.address = address;

    if (items_.size() > 1) {
        QString name;
        // Items are joined without a blank: an unquoted 山田 太郎 becomes 山田太郎, while a quoted one is
        // a single item and keeps its blank.
        for (qsizetype i = 0; i + 1 < items_.size(); ++i)
            name += items_[i].trimmed();
        name.remove(QLatin1Char('\''));
        parts.name = name;
    }
    return parts;
}

QString entryProblem(const QString& entry) {
    for (const QChar c : entry) {
        const char16_t u = c.unicode();
        if (u == '\r' || u == '\n') return QStringLiteral("改行が含まれています");
        // A tab passes because splitItems treats it as a separator.
        if (u < 0x20 && u != '\t') return QStringLiteral("制御文字が含まれています");
        if (u == 0x7F || (u >= 0x80 && u < 0xA0)) return QStringLiteral("制御文字が含まれています");
    }
    // Addresses outside double quotes (a quoted display name may hold an "@").
    QString text = entry;
    text.replace(QChar(0x201D), QLatin1Char('"'));
    int ats = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('@') || c == QChar(0xFF20)))
            ++ats;
    }
    if (ats > 1) return QStringLiteral("1行に2つ以上のアドレスがあります (1行に1件にしてください)");
    return {};
}

QString addressProblem(const QString& address) {
    if (address.isEmpty()) return QStringLiteral("アドレスがありません");
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return QStringLiteral("制御文字が含まれています");
        // isSpace also catches Unicode blanks such as the ideographic space U+3000.
        if (c.isSpace()) return QStringLiteral("空白が含まれています");
        if (u == '<' || u == '>') return QStringLiteral("山括弧が含まれています");
        if (u == '"' || u == ',' || u == '\\')
            return QStringLiteral("使えない文字が含まれています");
    }
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Only the ASCII "@" counts, so an address written with the full-width ＠ is refused here.
    if (at < 0 || address.count(QLatin1Char('@')) != 1)
        return QStringLiteral("「@」がちょうど一つ必要です");
    if (at == 0 || at == address.size() - 1)
        return QStringLiteral("「@」の前後にアドレスがありません");
    return {};
}

} // namespace pv::send
