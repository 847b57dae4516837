#pragma once
// Text codecs: decoding bytes by Windows code page number or MIME charset name,
// including the Windows Japanese variants (CP932 and the CP50220 reading of ISO-2022-JP)
// that plain iconv mishandles. No Gui dependency; backed by Qt's ICU converters.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pv::base {

// Code pages with special meaning here.
inline constexpr int kCodePageShiftJis = 932;
inline constexpr int kCodePageIso2022Jp = 50220;
inline constexpr int kCodePageUtf8 = 65001;

// Decodes bytes in the given Windows code page. 0 means the system ANSI code page,
// which on this build is "UTF-8 if the bytes are valid UTF-8, else code page 932"
// (see decodeAnsi). A code page we cannot supply falls back to decodeAnsi; never fails.
QString decodeCodePage(QByteArrayView bytes, int codePage);

// True when decodeCodePage has a real converter for the code page (no fallback).
bool isCodePageSupported(int codePage);

// The system ANSI reading of bytes: UTF-8 when valid, otherwise code page 932,
// so files written by the Windows program still load.
QString decodeAnsi(QByteArrayView bytes);

// Encodes text into a code page (932, 1252, 65001, ... ; 50220 gives ISO-2022-JP
// with the Windows extension rows). Characters the code page cannot hold become '?'.
QByteArray encodeCodePage(QStringView text, int codePage);

// One double-byte Shift-JIS (CP932) character as its two JIS bytes: lead byte 0x81-0x9F or
// 0xE0-0xEF (user-defined rows already moved down into that range).
void appendJisPairFromShiftJis(unsigned lead, unsigned trail, QByteArray& out);

// ISO-2022-JP read as Windows code page 50220 does: JIS X 0208 plus the NEC row 13
// and the IBM extension rows, through Shift-JIS (CP932) on the way.
QString decodeIso2022Jp(QByteArrayView bytes);

// Decodes by MIME charset label ("Shift_JIS", "iso-2022-jp", "utf-8", "windows-1252", ...).
// Japanese labels get the Windows readings; an unknown label falls back to decodeAnsi.
QString decodeCharset(QByteArrayView bytes, QByteArrayView charset);

// The Windows code page number for a MIME charset label, 0 when unknown.
int codePageForCharset(QByteArrayView charset);

// Decodes a text file's bytes honouring a byte-order mark (UTF-8, UTF-16LE/BE);
// without a mark, UTF-8 when valid, else code page 932.
QString decodeTextFile(QByteArrayView bytes);

enum class TextFileEncoding { Utf8, Utf8WithBom, Utf16Le, Utf16Be, Ansi932 };
// The encoding decodeTextFile would use for these bytes.
TextFileEncoding detectTextFileEncoding(QByteArrayView bytes);
// Encodes text for a file in the given encoding (with the mark where it has one).
QByteArray encodeTextFile(QStringView text, TextFileEncoding encoding);

bool isValidUtf8(QByteArrayView bytes);

} // namespace pv::base
