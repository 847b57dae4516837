/*
 * Turns the bytes of a profile-format settings file into a list of lines and back, so that an edit
 * changes just the lines it touches. fromBytes finds the encoding, splits the body at line feeds
 * while it is still bytes, and keeps each line both raw and decoded. Reads and writes both look a
 * key up through findKey, which walks that list afresh. A written line drops its raw bytes and is
 * encoded from its text on output; the others are copied from raw unless the whole file has to
 * move to UTF-8. Edits stay in memory until save is called.
 */
#include "core/settings/IniFile.h"

#include "core/settings/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace pv::settings {

using base::TextFileEncoding;

namespace {

// The blanks the profile routines drop around names and values. Not QChar::isSpace: an
// ideographic space (U+3000) at the start of a Japanese value is part of the value.
bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f' ||
           u == 0x1A;
}

// The result is a view into s, so the characters behind s must outlive it. For a string of blanks
// the second loop stops at b and the view is empty.
QStringView trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool isUtf16(TextFileEncoding e) {
    return e == TextFileEncoding::Utf16Le || e == TextFileEncoding::Utf16Be;
}

// fromBytes skips as many bytes as this returns and serialise puts the same bytes back, so a mark
// survives a load and save. The empty result for the other encodings makes both steps do nothing.
QByteArray bomFor(TextFileEncoding e) {
    switch (e) {
    case TextFileEncoding::Utf8WithBom:
        return QByteArray("\xEF\xBB\xBF", 3);
    case TextFileEncoding::Utf16Le:
        return QByteArray("\xFF\xFE", 2);
    case TextFileEncoding::Utf16Be:
        return QByteArray("\xFE\xFF", 2);
    default:
        return QByteArray();
    }
}

// Each line gets a fresh decoder, which would swallow a U+FEFF at the start of any line as a
// byte-order mark. ConvertInitialBom keeps it as a character; the file's real mark was already cut
// off in fromBytes.
QString decodeLine(const QByteArray& raw, TextFileEncoding e) {
    switch (e) {
    case TextFileEncoding::Utf16Le: {
        QStringDecoder d(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
        return d.decode(raw);
    }
    case TextFileEncoding::Utf16Be: {
        QStringDecoder d(QStringConverter::Utf16BE, QStringConverter::Flag::ConvertInitialBom);
        return d.decode(raw);
    }
    case TextFileEncoding::Ansi932:
        return base::decodeCodePage(raw, base::kCodePageShiftJis);
    default:
        return QString::fromUtf8(raw);
    }
}

// The encoders are built without the flag that writes a byte-order mark, because this runs once
// per line and serialise writes the mark once at the head.
QByteArray encodeIn(const QString& text, TextFileEncoding e) {
    switch (e) {
    case TextFileEncoding::Utf16Le: {
        QStringEncoder enc(QStringConverter::Utf16LE);
        return enc.encode(text);
    }
    case TextFileEncoding::Utf16Be: {
        QStringEncoder enc(QStringConverter::Utf16BE);
        return enc.encode(text);
    }
    case TextFileEncoding::Ansi932:
        return base::encodeCodePage(text, base::kCodePageShiftJis);
    default:
        return text.toUtf8();
    }
}

// Tests by a round trip: a character the code page lacks cannot come back as itself, so the
// decoded text differs from the original.
bool fitsCodePage932(const QString& text) {
    return base::decodeCodePage(base::encodeCodePage(text, base::kCodePageShiftJis),
                                base::kCodePageShiftJis) == text;
}

// Characters are replaced one for one, so the length stays the same: "a\r\nb" becomes "a", two
// blanks and "b".
QString sanitizeValue(const QString& value) {
    QString v = value;
    for (QChar& c : v)
        if (c == u'\r' || c == u'\n' || c == QChar(0)) c = u' ';
    return v;
}

} // namespace

// The text must be moved into the line before s is taken, since s is a view of line.text. The
// first "=" splits a key line, so "Key = a=b" has the name "Key". A line without "=" is still a
// key, with hasValue false: value reports it as missing, but writeString reuses it.
IniFile::Line IniFile::parseLine(QByteArray raw, QString text) {
    Line line;
    line.raw = std::move(raw);
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    line.text = std::move(text);
    const QStringView s = trimBlanks(line.text);
    // Blank and comment lines keep Kind::Other, so findKey passes over them.
    if (s.isEmpty() || s.front() == u';') return line;
    if (s.front() == u'[') {
        // Text after the bracket is ignored: in "[Window] x" close is 7 and the name is the 6
        // characters from index 1. Without a closing bracket the rest of the line is the name.
        const qsizetype close = s.indexOf(u']');
        line.kind = Kind::Section;
        line.name = trimBlanks(close < 0 ? s.mid(1) : s.mid(1, close - 1)).toString();
        return line;
    }
    const qsizetype eq = s.indexOf(u'=');
    line.kind = Kind::Key;
    line.hasValue = eq >= 0;
    line.name = trimBlanks(eq < 0 ? s : s.left(eq)).toString();
    return line;
}

// Lines are cut before decoding so that the exact bytes of each are at hand for writing back. In
// UTF-8 and code page 932 a line feed byte is never part of a longer character, so a single-byte
// test is enough there.
IniFile IniFile::fromBytes(const QByteArray& bytes) {
    IniFile ini;
    ini.m_encoding = base::detectTextFileEncoding(bytes);
    const QByteArray bom = bomFor(ini.m_encoding);
    QByteArray body = bytes.mid(bom.size());
    const bool wide = isUtf16(ini.m_encoding);
    // The scan below goes in pairs of bytes. An odd last byte belongs to no character, so it is
    // set aside here and serialise appends it again.
    if (wide && body.size() % 2 != 0) {
        ini.m_trailer = body.right(1);
        body.chop(1);
    }
    const bool le = ini.m_encoding == TextFileEncoding::Utf16Le;
    const qsizetype step = wide ? 2 : 1;

    bool lineEndKnown = false;
    qsizetype start = 0;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i + step <= n; i += step) {
        // Both bytes of a UTF-16 unit must match: U+010A is stored as 0A 01 in little-endian order
        // and would split the line if only the first byte were tested.
        bool isLf;
        if (wide)
            isLf = le ? (body[i] == '\n' && body[i + 1] == '\0')
                      : (body[i] == '\0' && body[i + 1] == '\n');
        else
            isLf = body[i] == '\n';
        if (!isLf) continue;
        const QByteArray raw = body.mid(start, i + step - start);
        // The first line end found decides what serialise puts after written lines. Later lines
        // with another ending keep theirs in raw, and a file with no line end at all keeps the CR
        // LF default.
        if (!lineEndKnown) {
            lineEndKnown = true;
            const bool crlf = wide ? (i >= 2 && (le ? (body[i - 2] == '\r' && body[i - 1] == '\0')
                                                    : (body[i - 2] == '\0' && body[i - 1] == '\r')))
                                   : (i >= 1 && body[i - 1] == '\r');
            ini.m_lineEnd = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        }
        ini.m_lines.append(parseLine(raw, decodeLine(raw, ini.m_encoding)));
        ini.m_lines.back().terminated = true;
        start = i + step;
    }
    // A last line without a line end stays unterminated, so serialise does not add one while the
    // line is unwritten and still last.
    if (start < n) {
        const QByteArray raw = body.mid(start);
        ini.m_lines.append(parseLine(raw, decodeLine(raw, ini.m_encoding)));
    }
    return ini;
}

Result<IniFile> IniFile::open(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        IniFile ini;
        ini.m_path = path;
        return ini;
    }
    QFile file(path);
    // The reason stands after the line break. SettingsStore::save cuts the message at that break
    // to reuse the reason, so the two parts must stay on separate lines.
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral("設定ファイル「%1」を読み込めませんでした。\n%2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    IniFile ini = fromBytes(file.readAll());
    ini.m_path = path;
    return ini;
}

// Returns the first match in any section of that name, as a name may occur more than once.
// sectionEnd receives the place for a missing key: after the last key of the first such section,
// or after its head if it has none, so blank lines below stay below. With "[A]", "x=1", "", "[B]"
// a lookup of y in A returns -1 and sets sectionEnd to 2. It stays -1 when the section does not
// exist.
qsizetype IniFile::findKey(QStringView section, QStringView key, qsizetype* sectionEnd) const {
    if (sectionEnd) *sectionEnd = -1;
    bool inSection = false;
    bool firstSection = false; // inside the first section of that name
    bool seenSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (l.kind == Kind::Section) {
            inSection = l.name.compare(section, Qt::CaseInsensitive) == 0;
            firstSection = inSection && !seenSection;
            if (inSection) {
                seenSection = true;
                if (firstSection && sectionEnd) *sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection || l.kind != Kind::Key) continue;
        if (firstSection && sectionEnd) *sectionEnd = i + 1;
        if (l.name.compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// Trimming comes before the quotes are dropped, so blanks inside quotes survive. A lone quote
// character is kept, as a pair needs two characters.
std::optional<QString> IniFile::value(QStringView section, QStringView key) const {
    const qsizetype i = findKey(section, key, nullptr);
    if (i < 0 || !m_lines[i].hasValue) return std::nullopt;
    const QString& text = m_lines[i].text;
    QStringView v = trimBlanks(QStringView(text).mid(text.indexOf(u'=') + 1));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    if (v.size() > kMaxIniValueLength) {
        v = v.left(kMaxIniValueLength);
        if (v.back().isHighSurrogate()) // never hand back half a character
            v.chop(1);
    }
    return v.toString();
}

QString IniFile::readString(QStringView section, QStringView key, const QString& def) const {
    return value(section, key).value_or(def);
}

std::optional<int> IniFile::integerValue(QStringView section, QStringView key) const {
    const auto v = value(section, key);
    if (!v) return std::nullopt;
    // Trimmed a second time because value keeps blanks that stood inside quotes.
    const QStringView s = trimBlanks(*v);
    if (s.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A sign counts only in first place with something after it, so "-" alone is no number.
        const bool sign = i == 0 && (c == u'-' || c == u'+') && s.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9')) return std::nullopt;
    }
    bool ok = false;
    // The characters are checked by now, so this can fail only on overflow: "2147483648" gives
    // nullopt.
    const int n = s.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

int IniFile::readInteger(QStringView section, QStringView key, int def) const {
    return integerValue(section, key).value_or(def);
}

bool IniFile::readBool(QStringView section, QStringView key, bool def) const {
    const auto n = integerValue(section, key);
    return n ? *n != 0 : def;
}

// Only the value is cleaned. section and key go into the file as given, so they must not contain
// line breaks or the characters that end a name.
void IniFile::writeString(QStringView section, QStringView key, const QString& value) {
    const QString v = sanitizeValue(value);
    qsizetype sectionEnd = -1;
    const qsizetype i = findKey(section, key, &sectionEnd);
    // The line is rebuilt from the name, so blanks around "=" go: " Left = 5" becomes "Left=7".
    // Clearing raw and setting written belong together, since serialise chooses between raw and
    // text by that flag.
    if (i >= 0) {
        Line& l = m_lines[i];
        l.text = l.name + u'=' + v;
        l.hasValue = true;
        l.written = true;
        l.raw.clear();
        return;
    }
    Line keyLine;
    keyLine.kind = Kind::Key;
    keyLine.name = key.toString();
    keyLine.hasValue = true;
    keyLine.text = keyLine.name + u'=' + v;
    keyLine.written = true;
    // sectionEnd may equal the number of lines, which makes this an append. If the line before it
    // had no line end, serialise adds one.
    if (sectionEnd >= 0) {
        m_lines.insert(sectionEnd, keyLine);
        return;
    }
    // Sets the new section off with a blank line, unless the file is empty or already ends with
    // one.
    if (!m_lines.isEmpty() && !trimBlanks(m_lines.back().text).isEmpty()) {
        Line blank;
        blank.written = true;
        m_lines.append(blank);
    }
    Line head;
    head.kind = Kind::Section;
    head.name = section.toString();
    head.text = u'[' + head.name + u']';
    head.written = true;
    m_lines.append(head);
    m_lines.append(keyLine);
}

void IniFile::writeInteger(QStringView section, QStringView key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(QStringView section, QStringView key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QByteArray IniFile::encodeLine(const QString& text, bool allUtf8) const {
    return encodeIn(text, allUtf8 ? TextFileEncoding::Utf8 : m_encoding);
}

QByteArray IniFile::serialise(bool allUtf8) const {
    QByteArray out = allUtf8 ? QByteArray() : bomFor(m_encoding);
    // The line end needs the file's encoding too: CR LF takes four bytes in UTF-16.
    const QByteArray lineEnd = encodeLine(m_lineEnd, allUtf8);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        const bool last = i + 1 == m_lines.size();
        // raw already holds its own line end. One is added only where a formerly last line without
        // an end now has lines after it.
        if (!l.written && !allUtf8) {
            out += l.raw;
            if (!l.terminated && !last) out += lineEnd;
            continue;
        }
        out += encodeLine(l.text, allUtf8);
        if (l.written || l.terminated || !last) out += lineEnd;
    }
    // Only UTF-16 files have a trailer, and toBytes asks for allUtf8 only for code page 932, so
    // nothing is dropped here.
    if (!allUtf8) out += m_trailer;
    return out;
}

// The other encodings can hold any text, so just code page 932 needs the checks below. Unwritten
// lines are left out of the first check because they go out as raw bytes.
QByteArray IniFile::toBytes() const {
    if (m_encoding != TextFileEncoding::Ansi932) return serialise(false);
    QString writtenText; // every written line, checked in one go
    bool written = false;
    for (const Line& l : m_lines)
        if (l.written) {
            written = true;
            writtenText += l.text + u'\n';
        }
    if (!written) return serialise(false);
    if (!fitsCodePage932(writtenText)) return serialise(true);
    // Valid UTF-8 alone is no reason to switch: plain ASCII passes that test and reads the same
    // either way, so a byte of 0x80 or more is required as well.
    QByteArray out = serialise(false);
    // Code page 932 bytes that happen to form valid UTF-8 would be read back as UTF-8:
    // such a file is written as UTF-8 so it reads back as written.
    if (base::isValidUtf8(out))
        for (const char c : out)
            if (static_cast<unsigned char>(c) >= 0x80) return serialise(true);
    return out;
}

Result<void> IniFile::save() const {
    if (m_path.isEmpty())
        return makeError(iniWriteErrorText(QString(), QStringLiteral("no file name")));
    const QFileInfo info(m_path);
    if (info.exists() && (info.isDir() || !info.isWritable()))
        return makeError(iniWriteErrorText(m_path, QStringLiteral("read-only")));
    if (!createPrivateFolder(info.absolutePath()))
        return makeError(iniWriteErrorText(m_path, QStringLiteral("folder")));
    // Written to a temporary file beside it and renamed over it: a failed write never leaves
    // a half file, the settings the user had stay as they were.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return makeError(iniWriteErrorText(m_path, file.errorString()));
    // Only a new file is narrowed to its owner, and before any content goes into it.
    if (!info.exists()) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = toBytes();
    // The target is untouched until commit succeeds. On an early return the QSaveFile destructor
    // discards the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return makeError(iniWriteErrorText(m_path, file.errorString()));
    return {};
}

QString iniWriteErrorText(const QString& path, const QString& reason) {
    QString text = QStringLiteral("設定ファイル「%1」に書き込めませんでした。")
                       .arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty()) text += QStringLiteral("\n(") + reason + u')';
    return text;
}

} // namespace pv::settings
