#pragma once
// The settings file in the Windows profile format, read and written with the profile
// routines' rules: case-insensitive names, trimmed values with one pair of quotes dropped,
// at most 2047 characters back, the file's own encoding kept, unnamed lines left as they are.

#include "core/base/Result.h"
#include "core/base/TextCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace pv::settings {

// Longest value handed back (the profile routines read into a 2048-character buffer).
inline constexpr int kMaxIniValueLength = 2047;

class IniFile {
public:
    IniFile() = default;

    // Parses the bytes of a settings file. Encoding: a UTF-16 byte-order mark gives UTF-16,
    // a UTF-8 mark UTF-8; without a mark UTF-8 when valid, else code page 932.
    static IniFile fromBytes(const QByteArray& bytes);

    // Reads the file at path. A missing file gives an empty document (saved as a new file);
    // a file that exists but cannot be read is an error naming the file.
    static Result<IniFile> open(const QString& path);

    const QString& path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    base::TextFileEncoding encoding() const { return m_encoding; }

    // The value as the profile routines return it (blanks at both ends dropped, then one pair
    // of matching quotes, then cut to kMaxIniValueLength), or nullopt when the key is missing.
    std::optional<QString> value(QStringView section, QStringView key) const;

    QString readString(QStringView section, QStringView key, const QString& def) const;
    // Decimal integer (optional sign, blanks around); anything else, or a number outside the
    // 32-bit range, gives def.
    int readInteger(QStringView section, QStringView key, int def) const;
    // Any integer other than 0 is true; a value that is not an integer gives def.
    bool readBool(QStringView section, QStringView key, bool def) const;

    // Sets a key: an existing line keeps its key spelling and gets the new value, a missing
    // key is added at the end of its section, a missing section at the end of the file.
    // Line breaks and NUL characters in the value become blanks, so a value can never
    // start a new line (and with it a key or section of its own).
    void writeString(QStringView section, QStringView key, const QString& value);
    void writeInteger(QStringView section, QStringView key, int value);
    void writeBool(QStringView section, QStringView key, bool value);

    // The file's bytes: lines never written come back byte for byte, written lines are encoded
    // in the file's encoding. A code page 932 file that would have to hold a character code
    // page 932 lacks is written as UTF-8 instead, so no text is lost.
    QByteArray toBytes() const;

    // Writes toBytes() to path() (replacing the file in one step). Fails, with a message
    // naming the file, when the file or its folder cannot be written.
    Result<void> save() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray raw; // bytes as read, line end included; empty for a written line
        QString text;   // decoded, without the line end
        Kind kind = Kind::Other;
        QString name;          // section or key name, trimmed
        bool hasValue = false; // a key line with "="
        bool written = false;
        bool terminated = false; // raw ends with a line end
    };

    static Line parseLine(QByteArray raw, QString text);
    std::optional<int> integerValue(QStringView section, QStringView key) const;
    qsizetype findKey(QStringView section, QStringView key, qsizetype* sectionEnd) const;
    QByteArray encodeLine(const QString& text, bool allUtf8) const;
    QByteArray serialise(bool allUtf8) const;

    QString m_path;
    base::TextFileEncoding m_encoding = base::TextFileEncoding::Utf8;
    QString m_lineEnd = QStringLiteral("\r\n");
    QList<Line> m_lines;
    QByteArray m_trailer; // a last odd byte of a UTF-16 file, kept at the very end
};

// The write error shown when the settings file cannot be written.
QString iniWriteErrorText(const QString& path, const QString& reason);

} // namespace pv::settings
