#pragma once
// Reading the text out of an RTF body: the plain text a reader sees, and the HTML of an
// RTF that encapsulates HTML (the "\fromhtml1" form Outlook writes for HTML mail).

#include <QByteArrayView>
#include <QString>

namespace pv::rtf {

// True when the RTF header declares encapsulated HTML ("\fromhtml1") or text ("\fromtext").
bool isHtmlEncapsulated(QByteArrayView rtf);
bool isTextEncapsulated(QByteArrayView rtf);

// The HTML carried by an encapsulating RTF: the \*\htmltag groups and the text outside the
// \htmlrtf regions, in order. 8-bit text is decoded with the font's or the document's code
// page (\fcharset, \ansicpg). Meant for RTF where isHtmlEncapsulated holds.
QString htmlFromRtf(QByteArrayView rtf);

// The visible text of an RTF document: paragraphs as CR LF, tabs, \u characters and 8-bit
// text in its code page; destinations that are not text (font table, pictures, HTML tags,
// field instructions, ...) left out.
QString textFromRtf(QByteArrayView rtf);

} // namespace pv::rtf
