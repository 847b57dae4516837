/*
 * Walks the RTF bytes once, keeping a stack of group states, and collects text in one of two modes
 * that differ in what they show. 8-bit characters wait in a buffer until the code page changes or
 * a Unicode character or break arrives, then are decoded together, so a character split over
 * several \'xx escapes stays whole. The font table fills the font-to-code-page map on the way and
 * so has to precede the text that uses it. The two header tests search the start of the data
 * without running the reader.
 */
#include "core/rtf/RtfText.h"

#include "core/base/TextCodec.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace pv::rtf {

namespace {

// Bounds the memory that deeply nested input can claim for the group stack.
constexpr int kMaxDepth = 4096;

enum class Mode { Text, Html };

// Destinations whose content is never visible text.
bool isSkippedDestination(QByteArrayView word) {
    static const char* const names[] = {"fonttbl",
                                        "colortbl",
                                        "stylesheet",
                                        "info",
                                        "pict",
                                        "object",
                                        "header",
                                        "headerl",
                                        "headerr",
                                        "headerf",
                                        "footer",
                                        "footerl",
                                        "footerr",
                                        "footerf",
                                        "fldinst",
                                        "themedata",
                                        "colorschememapping",
                                        "datastore",
                                        "latentstyles",
                                        "listtable",
                                        "listoverridetable",
                                        "rsidtbl",
                                        "xmlnstbl",
                                        "filetbl",
                                        "revtbl",
                                        "generator",
                                        "bkmkstart",
                                        "bkmkend",
                                        "userprops",
                                        "docvar",
                                        "xe",
                                        "tc",
                                        "nonshppict",
                                        "pgdsctbl",
                                        "mmathPr",
                                        "template",
                                        "stylesheet",
                                        "operator",
                                        "author",
                                        "title",
                                        "subject",
                                        "company",
                                        "comment",
                                        "doccomm",
                                        "keywords",
                                        "falt",
                                        "panose",
                                        "objdata",
                                        "blipuid",
                                        "passwordhash"};
    // The comparison is exact and case-sensitive: "header" does not cover "headerl", so each
    // variant needs its own entry.
    for (const char* n : names)
        if (word == QByteArrayView(n)) return true;
    return false;
}

// Maps a \fcharset number to the code page its bytes are decoded with. A font with \fcharset128
// gets 932 even when the document says \ansicpg1252; a result of 0 makes codePageFor use the
// document's page.
int codePageForCharset(int charset) {
    switch (charset) {
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0; // ANSI, default, symbol: the document's code page
    }
}

// The state that '{' copies and '}' discards, so a font or skip set inside a group ends with it.
struct Group {
    bool skip = false;      // inside a destination that is not shown
    bool htmlTag = false;   // inside \*\htmltag (HTML mode shows it)
    bool fontTable = false; // inside \fonttbl: \fN and \fcharsetN define fonts
    int ucSkip = 1;
    // Stays -1 until a \fN is read, which selects the document's code page.
    int font = -1;
};

class Reader {
public:
    Reader(QByteArrayView rtf, Mode mode) : m_in(rtf), m_mode(mode) {}

    // Each turn of the loop takes one token: a brace, a line break, a text byte, a hex escape, a
    // symbol or a control word. Each branch has to advance i before it continues, or the loop
    // would not end.
    QString run() {
        // The bottom entry is never popped, so stack.back() stays valid even after surplus closing
        // braces.
        std::vector<Group> stack(1);
        bool groupStart = false; // just after '{': a destination word may follow
        bool starred = false;    // "\*" seen at the group start
        qsizetype i = 0;
        int pendingSkip = 0; // characters still to skip after \uN
        while (i < m_in.size()) {
            const char c = m_in[i];
            if (c == '{') {
                ++i;
                if (stack.size() >= size_t(kMaxDepth)) continue;
                // The copy carries skip downwards: groups nested in a hidden destination are
                // hidden too.
                stack.push_back(stack.back());
                groupStart = true;
                starred = false;
                pendingSkip = 0;
                continue;
            }
            if (c == '}') {
                ++i;
                if (stack.size() > 1) stack.pop_back();
                groupStart = false;
                pendingSkip = 0;
                continue;
            }
            // Fetched anew on every turn, because a push may move the vector's storage.
            Group& g = stack.back();
            // Raw line breaks only lay out the RTF source. They are neither text nor fallback
            // characters, and a destination word may still follow them.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                ++i;
                groupStart = false;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (visible(g)) addByte(c, g);
                continue;
            }
            // A control word or symbol.
            if (i + 1 >= m_in.size()) break;
            const char n = m_in[i + 1];
            if (n == '\'') {
                const int value = hexByte(i + 2);
                // A malformed escape loses only its backslash and quote; what follows is read as
                // ordinary input.
                i += value >= 0 ? 4 : 2;
                groupStart = false;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (value >= 0 && visible(g)) addByte(char(value), g);
                continue;
            }
            if (!isLetter(n)) {
                i += 2;
                if (n == '*') {
                    // The star counts only straight after '{'. groupStart is left set, so the next
                    // control word is still taken as the group's destination.
                    starred = groupStart;
                    continue;
                }
                groupStart = false;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (!visible(g)) continue;
                switch (n) {
                case '\\':
                case '{':
                case '}':
                    addByte(n, g);
                    break;
                case '~':
                    addChar(QChar(0x00A0));
                    break;
                case '_':
                    addChar(QChar(0x2011));
                    break;
                // A backslash before a line break means the same as \par.
                case '\r':
                case '\n':
                    addText(QStringLiteral("\r\n"));
                    break;
                default:
                    break;
                }
                continue;
            }
            qsizetype j = i + 1;
            // Takes up to 32 letters; the rest of a longer run is then read as text.
            while (j < m_in.size() && isLetter(m_in[j]) && j - i <= 32)
                ++j;
            const QByteArrayView word = m_in.sliced(i + 1, j - i - 1);
            bool hasParam = false;
            long param = 0;
            bool negative = false;
            if (j < m_in.size() && m_in[j] == '-') {
                negative = true;
                ++j;
            }
            qsizetype digits = 0;
            while (j < m_in.size() && m_in[j] >= '0' && m_in[j] <= '9' && digits < 10) {
                param = param * 10 + (m_in[j] - '0');
                ++j;
                ++digits;
                hasParam = true;
            }
            if (negative) param = -param;
            // One space after a control word is its delimiter and not text; a second space would
            // be kept.
            if (j < m_in.size() && m_in[j] == ' ') ++j;
            i = j;
            // Saved before the flag is cleared, since only the first word after '{' can name a
            // destination.
            const bool atStart = groupStart;
            groupStart = false;
            // Tested ahead of the group and visibility checks so that the data is jumped inside
            // hidden pictures as well. The jump stays within the input: \bin100 with 40 bytes left
            // moves 40, and a negative length moves none.
            if (word == "bin" && hasParam) {
                // Raw binary data of the given length: never text, and may hold braces.
                i += std::min<qsizetype>(std::max(param, 0L), m_in.size() - i);
                continue;
            }

            if (atStart) {
                if (starred) {
                    starred = false;
                    // The skip test keeps a tag group hidden inside a hidden destination, because
                    // htmlTag would otherwise override skip in visible().
                    if (word == "htmltag" && m_mode == Mode::Html && !g.skip) {
                        g.htmlTag = true;
                        continue;
                    }
                    // The star marks a destination that a reader may ignore, so every other
                    // starred group is dropped, in Text mode the HTML tags too.
                    g.skip = true;
                    continue;
                }
                if (word == "fonttbl") {
                    // Both flags are needed: skip keeps the font names out of the text, while
                    // fontTable lets the definitions below still be read in the nested groups.
                    g.skip = true;
                    g.fontTable = true;
                    continue;
                }
                if (isSkippedDestination(word)) {
                    g.skip = true;
                    continue;
                }
            }
            if (g.fontTable) {
                // Relies on \fN coming before \fcharsetN: {\f1\fcharset128 ...;} maps font 1 to
                // 932. The font number set here lasts only as long as its group and does not
                // select a font for the text.
                if (word == "f" && hasParam)
                    g.font = int(param);
                else if (word == "fcharset" && hasParam && g.font >= 0)
                    m_fontCodePages.insert(g.font, codePageForCharset(int(param)));
                continue;
            }
            if (word == "ansicpg" && hasParam) {
                m_codePage = int(param);
                continue;
            }
            if (word == "f" && hasParam) {
                g.font = int(param);
                continue;
            }
            if (word == "uc" && hasParam) {
                g.ucSkip = int(std::clamp(param, 0L, 10L));
                continue;
            }
            if (word == "htmlrtf") {
                // \htmlrtf and \htmlrtf1 begin a region that HTML mode hides; \htmlrtf0 ends it.
                m_htmlRtf = !(hasParam && param == 0);
                continue;
            }
            if (word == "u" && hasParam) {
                if (visible(g)) addChar(QChar(char16_t(param < 0 ? param + 65536 : param)));
                pendingSkip = g.ucSkip;
                continue;
            }
            if (pendingSkip > 0) {
                // Control words inside the fallback of \uN count as one character each.
                --pendingSkip;
                continue;
            }
            if (!visible(g)) continue;
            // A word that matches nothing here, such as \b, does not flush, so the bytes around it
            // are still decoded as one run.
            if (word == "par" || word == "line" || word == "row" || word == "sect" ||
                word == "page")
                addText(QStringLiteral("\r\n"));
            else if (word == "tab" || word == "cell")
                addText(QStringLiteral("\t"));
            else if (word == "emdash")
                addChar(QChar(0x2014));
            else if (word == "endash")
                addChar(QChar(0x2013));
            else if (word == "bullet")
                addChar(QChar(0x2022));
            else if (word == "lquote")
                addChar(QChar(0x2018));
            else if (word == "rquote")
                addChar(QChar(0x2019));
            else if (word == "ldblquote")
                addChar(QChar(0x201C));
            else if (word == "rdblquote")
                addChar(QChar(0x201D));
            else if (word == "emspace" || word == "enspace" || word == "qmspace")
                addChar(QChar(' '));
        }
        // Bytes that reach the end of the input are still waiting; without this the last run of
        // text would be lost.
        flush();
        return m_out;
    }

private:
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    // Reads two hex digits of either case, "8a" giving 8 * 16 + 10 = 138. Returns -1 when a digit
    // is invalid or the input ends first.
    int hexByte(qsizetype at) const {
        if (at + 1 >= m_in.size()) return -1;
        auto hex = [](char h) {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
        };
        const int hi = hex(m_in[at]);
        const int lo = hex(m_in[at + 1]);
        return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    }

    // In HTML mode a tag group shows even inside an \htmlrtf region, while other text shows only
    // outside one. Text mode never sets htmlTag and pays no heed to \htmlrtf, so there skip alone
    // decides.
    bool visible(const Group& g) const {
        if (g.skip && !g.htmlTag) return false;
        if (m_mode == Mode::Text) return !g.htmlTag;
        return g.htmlTag || !m_htmlRtf;
    }

    int codePageFor(const Group& g) const {
        // The value is 0 both for a font missing from the table and for a charset without a page
        // of its own.
        const int cp = g.font >= 0 ? m_fontCodePages.value(g.font, 0) : 0;
        return cp != 0 ? cp : m_codePage;
    }

    void addByte(char b, const Group& g) {
        const int cp = codePageFor(g);
        // The flush must come before the new page is stored, or the waiting bytes would be decoded
        // with the wrong one.
        if (cp != m_pendingCodePage) flush();
        m_pendingCodePage = cp;
        m_pending.append(b);
    }

    void addChar(QChar ch) {
        // Pending bytes come earlier in the document, so they have to reach the output before this
        // character.
        flush();
        m_out.append(ch);
    }

    void addText(const QString& s) {
        flush();
        m_out.append(s);
    }

    void flush() {
        if (m_pending.isEmpty()) return;
        m_out.append(base::decodeCodePage(m_pending, m_pendingCodePage));
        m_pending.clear();
    }

    // A view and not a copy: the RTF bytes must outlive the reader.
    QByteArrayView m_in;
    Mode m_mode;
    // Used until \ansicpg names another page.
    int m_codePage = 1252;
    bool m_htmlRtf = false;
    // Font number to code page, where 0 stands for the document's page.
    QHash<int, int> m_fontCodePages;
    QByteArray m_pending;
    int m_pendingCodePage = 1252;
    QString m_out;
};

bool headerHas(QByteArrayView rtf, QByteArrayView word) {
    // Only the first 2048 bytes count as header, so the same word further down in the body does
    // not match.
    const QByteArrayView head = rtf.first(std::min<qsizetype>(rtf.size(), 2048));
    qsizetype from = 0;
    while (true) {
        const qsizetype at = head.indexOf(word, from);
        if (at < 0) return false;
        const qsizetype end = at + word.size();
        // The word must not run on into another letter: "\fromhtml1" matches "\fromhtml", but a
        // longer word starting the same way does not and the search goes on.
        if (end >= head.size() ||
            !((head[end] >= 'a' && head[end] <= 'z') || (head[end] >= 'A' && head[end] <= 'Z')))
            return true;
        from = at + 1;
    }
}

} // namespace

bool isHtmlEncapsulated(QByteArrayView rtf) {
    return headerHas(rtf, "\\fromhtml");
}
bool isTextEncapsulated(QByteArrayView rtf) {
    return headerHas(rtf, "\\fromtext");
}

// Each call builds its own reader, so no font map or code page carries over between documents.
QString htmlFromRtf(QByteArrayView rtf) {
    return Reader(rtf, Mode::Html).run();
}
QString textFromRtf(QByteArrayView rtf) {
    return Reader(rtf, Mode::Text).run();
}

} // namespace pv::rtf
