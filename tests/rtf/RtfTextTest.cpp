/*
 * Runs the RTF readers over small handmade documents and over corpus files. The same encapsulated
 * RTF goes through htmlFromRtf and textFromRtf, which must pick opposite parts of it, while plain
 * RTF exercises code pages, fields and skipped groups.
 */
#include "core/rtf/RtfText.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pv::rtf;

namespace {

const QString kRtfDir = QStringLiteral(PV_CORPORA_DIR "/msg/sicos/MsgReaderTests/SampleFiles/rtf/");

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RtfText, HtmlIsDeEncapsulated) {
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
        "{\\*\\htmltag19 <html>}{\\*\\htmltag2 \\par }{\\*\\htmltag34 <body>}\r\n"
        "\\htmlrtf {\\htmlrtf0 caf\\'e9 \\{x\\} \\u8364?\r\n"
        "{\\*\\htmltag84 &amp;}\\htmlrtf &\\htmlrtf0 \\htmlrtf\\par}\\htmlrtf0\r\n"
        "{\\*\\htmltag58 </body>}{\\*\\htmltag27 </html>}}";
    ASSERT_TRUE(isHtmlEncapsulated(rtf));
    EXPECT_FALSE(isTextEncapsulated(rtf));
    EXPECT_EQ(htmlFromRtf(rtf), QString::fromUtf8("<html>\r\n<body>café {x} €&amp;</body></html>"));
    // The text view of the same RTF: the \htmlrtf parts, not the tags.
    EXPECT_EQ(textFromRtf(rtf), QString::fromUtf8("café {x} €&\r\n"));
}

TEST(RtfText, PlainRtfText) {
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Gothic;}"
        "{\\f1\\fnil\\fcharset204 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
        "{\\*\\generator Riched20;}\\pard\\f0 \\'82\\'a0\\'82\\'a2\\par\r\n"
        "{\\f1 \\'c8\\'ec\\'ff}\\tab x{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt link}}"
        "\\uc2\\u12354\\'82\\'a0!}";
    EXPECT_FALSE(isHtmlEncapsulated(rtf));
    EXPECT_EQ(textFromRtf(rtf), QString::fromUtf8("あい\r\nИмя\txlinkあ!"));
    // Binary data may hold braces and must not end the group.
    EXPECT_EQ(textFromRtf("{\\rtf1 a{\\bin3 }{x}b}c}"), QStringLiteral("abc"));
}

TEST(RtfText, CorpusHtmlMatches) {
    if (!QFile::exists(kRtfDir))
        GTEST_SKIP() << "corpus folder " << kRtfDir.toStdString() << " not present";
    for (const char* name : {"Issue332", "Issue347"}) {
        const QByteArray rtf = readFile(kRtfDir + QLatin1String(name) + QLatin1String(".rtf"));
        const QString want =
            QString::fromUtf8(readFile(kRtfDir + QLatin1String(name) + QLatin1String(".html")));
        ASSERT_TRUE(isHtmlEncapsulated(rtf)) << name;
        EXPECT_EQ(htmlFromRtf(rtf).toStdString(), want.toStdString()) << name;
    }
}
