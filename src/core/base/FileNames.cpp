/*
 * Cuts a name to its last path component, cleans it and joins it to a folder. The steps in
 * plainFileName build on each other: separators go first, then refused characters, then the end of
 * the name, and the length limit comes last. Both path builders pass through it, and
 * uniquePathInside then probes the disk for an unused name without creating anything.
 */
#include "core/base/FileNames.h"

#include <QDir>
#include <QFileInfo>

namespace pv::base {

namespace {

bool isRefused(QChar c) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    switch (c.unicode()) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return false;
    }
}

// Cuts text to at most maxBytes of UTF-8 without splitting a character.
QString cutUtf8(const QString& text, int maxBytes) {
    QString out;
    int bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is measured and copied as one unit, 4 bytes of UTF-8, so the cut cannot
        // fall between its halves.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        const QString ch = pair ? text.mid(i, 2) : QString(text[i]);
        const int n = int(ch.toUtf8().size());
        if (bytes + n > maxBytes) break;
        bytes += n;
        out += ch;
        if (pair) ++i;
    }
    return out;
}

} // namespace

QString plainFileName(const QString& name, const QString& fallback) {
    QString s = name;
    // lastIndexOf gives -1 for a missing separator, so the larger index is the last separator of
    // either kind.
    const int cut =
        int(std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\'))));
    if (cut >= 0) s = s.mid(cut + 1);
    for (QChar& c : s) {
        if (isRefused(c)) c = QLatin1Char('_');
    }
    while (!s.isEmpty() && (s.endsWith(QLatin1Char('.')) || s.endsWith(QLatin1Char(' '))))
        s.chop(1);
    s = s.trimmed();
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..")) return fallback;
    constexpr int kMaxBytes = 200;
    if (s.toUtf8().size() > kMaxBytes) {
        const int dot = int(s.lastIndexOf(QLatin1Char('.')));
        QString ext = dot > 0 ? s.mid(dot) : QString();
        // An "extension" over 32 bytes is treated as part of the stem. Otherwise ".jpeg" takes 5
        // bytes and leaves 195 for the stem.
        if (ext.toUtf8().size() > 32) ext.clear();
        const QString stem = dot > 0 && !ext.isEmpty() ? s.left(dot) : s;
        s = cutUtf8(stem, kMaxBytes - int(ext.toUtf8().size())) + ext;
    }
    return s;
}

QString pathInside(const QString& dir, const QString& name, const QString& fallback) {
    return QDir(dir).filePath(plainFileName(name, fallback));
}

QString uniquePathInside(const QString& dir, const QString& name, const QString& fallback) {
    const QString plain = plainFileName(name, fallback);
    QString candidate = QDir(dir).filePath(plain);
    if (!QFileInfo::exists(candidate)) return candidate;
    const int dot = int(plain.lastIndexOf(QLatin1Char('.')));
    // A dot at index 0 starts no extension, so ".profile" becomes ".profile(1)".
    const QString stem = dot > 0 ? plain.left(dot) : plain;
    const QString ext = dot > 0 ? plain.mid(dot) : QString();
    for (int n = 1;; ++n) {
        candidate = QDir(dir).filePath(QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(ext));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

} // namespace pv::base
