#pragma once
// Text in the character sets mail is sent in: ISO-2022-JP written the way Windows code page
// 50220 writes it (JIS X 0208 with the NEC and IBM extension rows, half-width katakana as
// full-width, every line back in ASCII), and UTF-8. glibc's ISO-2022-JP cannot hold ①, 髙
// or ～ and silently loses them, so the Japanese set is encoded here.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pv::send {

inline constexpr const char* kCharsetIso2022Jp = "ISO-2022-JP";
inline constexpr const char* kCharsetUtf8 = "UTF-8";

struct EncodedText {
    QByteArray bytes;
    QStringList unrepresentable; // each character the set cannot hold, once, in text order
    QStringList conversions;     // "ｶﾞ → ガ": characters written as others, once each
};

// Encodes text in "ISO-2022-JP" or "UTF-8" (any other name gives UTF-8). A character the
// set cannot hold is written as "?" and listed.
EncodedText encodeForMail(const QString& text, const QString& charset);

// The characters of text that the charset cannot hold (for the preview's warning).
QStringList unrepresentableCharacters(const QString& text, const QString& charset);
// What the preview and the check before a run list: "🎅 → ?" for each character the
// charset cannot hold and "ｶﾞ → ガ" for each conversion; empty when the text goes as it is.
QStringList substitutions(const QString& text, const QString& charset);

// The recipient's charset: the entry's option, else the page's choice (0 ISO-2022-JP, 1 UTF-8).
QString effectiveCharset(const QString& entryOption, int pageChoice);

} // namespace pv::send
