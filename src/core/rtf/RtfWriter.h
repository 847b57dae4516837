#pragma once
// A small RTF writer for plain text (the sending page's template): ASCII as it is with
// "\", "{" and "}" escaped, every other character as a \uN escape, line breaks as \par.
// textFromRtf reads it back to the same text.

#include <QByteArray>
#include <QString>

namespace pv::rtf {

QByteArray rtfFromPlainText(const QString& text);

} // namespace pv::rtf
