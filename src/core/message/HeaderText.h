#pragma once
// Header text decoding that survives real Japanese mail: raw header bytes (8-bit CP932 or
// UTF-8, or bare ISO-2022-JP) to text, and RFC 2047 encoded words decoded with the Windows
// readings of the Japanese charsets, from the raw value rather than a library's guess.

#include <QByteArray>
#include <QString>

namespace pv::message {

// Raw header bytes to text: unfolded (CR LF + blank joined), bare ISO-2022-JP decoded as
// code page 50220, other 8-bit bytes as UTF-8 when valid, else code page 932.
// Encoded words are left as they stand.
QString rawHeaderToText(const QByteArray& raw);

// Decodes every RFC 2047 encoded word in text (B and Q, any charset). Adjacent encoded words
// separated only by blanks are joined, and words of one charset are decoded together so a
// character split across two words survives. Malformed words stay as they stand.
QString decodeEncodedWords(const QString& text);

// rawHeaderToText then decodeEncodedWords.
QString decodeHeaderValue(const QByteArray& raw);

// English month name to two-digit number ("0" when none matches).
QString MonthNumber(const QString& monthName);

// Bytes in ISO-2022-JP decoded as code page 50220 does.
QString IsoJisToText(const QByteArray& bytes);

// RFC 2231 / RFC 2047 aware lookup of a parameter ("filename", "name", "charset", ...) in a
// raw Content-Type or Content-Disposition value. Empty when absent.
QString headerParameter(const QByteArray& rawValue, const QByteArray& name);

} // namespace pv::message
