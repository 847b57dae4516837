#include "core/rtf/RtfWriter.h"

namespace pv::rtf {

QByteArray rtfFromPlainText(const QString& text) {
    QByteArray out(
        "{\\rtf1\\ansi\\ansicpg65001\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 Noto Sans CJK JP;}}"
        "\r\n\\uc1\\pard\\f0\\fs20 ");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == '\r') {
            // CR LF counts as one break, giving a single \par.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            out += "\\par\r\n";
        } else if (u == '\n') {
            out += "\\par\r\n";
        } else if (u == '\t') {
            // The space ends the control word and is not part of the text.
            out += "\\tab ";
        } else if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else {
            // \u takes a signed 16-bit number; surrogate pairs are written as two escapes.
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
    out += "}\r\n";
    return out;
}

} // namespace pv::rtf
