/*
 * Checks how INI text is parsed, changed and written again. Most tests build an IniFile from
 * bytes, write some values and then compare either the exact output of toBytes() or a second
 * IniFile parsed from it. Section and key names match in any letter case, lines that were not
 * written keep their bytes, and the encoding found on reading stays unless a value does not fit
 * it. The code page 932 test and the last two tests also go through real paths.
 */
#include "core/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pv::settings;
using pv::base::TextFileEncoding;

namespace {

// A file that cannot be opened gives an empty array, so the comparison with the expected bytes
// fails instead of the test crashing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes come out in the machine's own order, little-endian on the usual platforms. size()
// counts 16-bit units, hence the factor of two, and the byte array copies the data before a
// temporary string can go away.
QByteArray utf16le(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

} // namespace

// How a value comes back from a key line, as the profile routines hand it out.
TEST(IniFile, ReadsValuesLikeTheProfileRoutines) {
    struct Case {
        const char* line;
        std::optional<QString> expected;
    };
    // Blanks around the value go first, then one matching pair of quotes, so blanks inside the
    // quotes survive. "Key=" is present with an empty value, while a line without "=" gives
    // nothing at all, and a caller's fallback depends on that difference.
    const Case cases[] = {
        {"Key=plain", QStringLiteral("plain")},
        {"  key  =  padded  ", QStringLiteral("padded")},
        {"KEY=\"quoted value\"", QStringLiteral("quoted value")},
        {"Key=  \" spaces kept inside \"  ", QStringLiteral(" spaces kept inside ")},
        {"Key='single'", QStringLiteral("single")},
        {"Key=\"unbalanced", QStringLiteral("\"unbalanced")},
        {"Key=\"\"x\"\"", QStringLiteral("\"x\"")}, // only one pair goes
        {"Key=", QStringLiteral("")},
        {"Key", std::nullopt}, // no "=": counts as missing
        {"Key=a=b", QStringLiteral("a=b")},
        {"Key=\t tab\t", QStringLiteral("tab")},
        {"Key=\xE3\x80\x80全角", QStringLiteral("\u3000全角")}, // ideographic space is no blank
        {"; Key=comment", std::nullopt},
        {"Other=1", std::nullopt},
    };
    for (const Case& c : cases) {
        // The text has [Sec] and the lookup asks for sec, so every value found also shows that
        // names match in any letter case.
        const IniFile ini = IniFile::fromBytes(QByteArray("[Sec]\r\n") + c.line + "\r\n");
        EXPECT_EQ(ini.value(u"sec", u"key"), c.expected) << c.line;
    }
}

TEST(IniFile, IntegersAndBooleans) {
    // Blanks around a number are accepted, so B gives -7. Trailing letters, an empty value and a
    // number beyond 32 bits all give the default, never a part of the number: C=12abc gives 5, not
    // 12.
    const IniFile ini = IniFile::fromBytes("[S]\nA=12\nB= -7 \nC=12abc\nD=\nE=99999999999\n"
                                           "T=2\nF=0\nX=yes\n");
    EXPECT_EQ(ini.readInteger(u"S", u"A", 5), 12);
    EXPECT_EQ(ini.readInteger(u"S", u"B", 5), -7);
    EXPECT_EQ(ini.readInteger(u"S", u"C", 5), 5);
    EXPECT_EQ(ini.readInteger(u"S", u"D", 5), 5);
    EXPECT_EQ(ini.readInteger(u"S", u"E", 5), 5);
    EXPECT_EQ(ini.readInteger(u"S", u"missing", 5), 5);
    EXPECT_TRUE(ini.readBool(u"S", u"T", false));
    EXPECT_FALSE(ini.readBool(u"S", u"F", true));
    // "yes" is no number, so the result is whatever default was passed. Asking with both defaults
    // tells this apart from a fixed answer.
    EXPECT_TRUE(ini.readBool(u"S", u"X", true));
    EXPECT_FALSE(ini.readBool(u"S", u"X", false));
}

TEST(IniFile, HomePathWrittenAndReadInOtherCaseIsOneLine) {
    IniFile ini = IniFile::fromBytes("[condition]\r\nHomePath=C:\\old\r\n");
    // Neither name is spelled as in the file. The write must find the existing line, or the file
    // would end up with two competing HomePath lines.
    ini.writeString(u"Condition", u"HomePATH", QStringLiteral("/home/u"));
    EXPECT_EQ(ini.readString(u"CONDITION", u"HomePath", QString()), QStringLiteral("/home/u"));
    // Still one line, keeping the spelling the file had.
    EXPECT_EQ(ini.toBytes(), QByteArray("[condition]\r\nHomePath=/home/u\r\n"));
}

TEST(IniFile, LongValueComesBackCutTo2047Characters) {
    QString value;
    // Fifty different characters in turn make a cut at the wrong place visible, and a limit
    // counted in bytes instead of characters would give a shorter value.
    for (int i = 0; i < 3000; ++i)
        value += QChar(u'あ' + i % 50);
    IniFile ini;
    ini.writeString(u"Condition", u"ExpFileName", value);
    const IniFile again = IniFile::fromBytes(ini.toBytes());
    EXPECT_EQ(again.value(u"Condition", u"ExpFileName"), value.left(2047));

    // A character outside the BMP across the cut is dropped whole, never halved.
    const QString wide = QString(2046, u'x') + QString::fromUcs4(U"\U0001F600") + u'y';
    // The emoji takes two UTF-16 units, at positions 2046 and 2047. A plain cut after 2047 units
    // would keep only its first half, so the value ends after the 2046 x.
    ini.writeString(u"Condition", u"Wide", wide);
    EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).value(u"Condition", u"Wide"), QString(2046, u'x'));
}

TEST(IniFile, WritesKeepOtherLinesAndAddKeysToTheirSection) {
    const QByteArray original = "; note\n[A]\nx = 1 \n\n[B]\nkeep=\"q\"\n";
    IniFile ini = IniFile::fromBytes(original);
    // With nothing written the bytes are the same, down to the blank after "x = 1" and the bare LF
    // line ends.
    EXPECT_EQ(ini.toBytes(), original);
    // The new key goes below the last filled line of [A], ahead of the blank line that parts it
    // from [B]. The unknown section C is added at the end after a blank line, and both use the
    // file's LF.
    ini.writeString(u"a", u"y", QStringLiteral("2"));
    ini.writeInteger(u"C", u"z", 3);
    EXPECT_EQ(ini.toBytes(),
              QByteArray("; note\n[A]\nx = 1 \ny=2\n\n[B]\nkeep=\"q\"\n\n[C]\nz=3\n"));
}

TEST(IniFile, ValueWithLineBreakCannotAddKeys) {
    IniFile ini;
    // CR and LF each become one blank, which is why two blanks stand where each break was. Written
    // as they are, the breaks would start a real [MailDB] section on the next read.
    ini.writeString(u"Connection", u"MyMailSubject",
                    QStringLiteral("件名\r\n[MailDB]\r\nServer=evil"));
    const IniFile again = IniFile::fromBytes(ini.toBytes());
    EXPECT_FALSE(again.value(u"MailDB", u"Server").has_value());
    EXPECT_EQ(again.value(u"Connection", u"MyMailSubject"),
              QStringLiteral("件名  [MailDB]  Server=evil"));
}

TEST(IniFile, Utf16FileStaysUtf16) {
    for (const bool bigEndian : {false, true}) {
        const QString text =
            QStringLiteral("[Condition]\r\nMLRead_Path=C:\\メール\r\nOther=残す\r\n");
        // The text is built little-endian and its byte pairs are swapped for the other order. The
        // mark is put in front only afterwards, so it is not swapped along.
        QByteArray bytes = utf16le(text);
        if (bigEndian)
            for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        bytes.prepend(bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE"));
        IniFile ini = IniFile::fromBytes(bytes);
        EXPECT_EQ(ini.encoding(),
                  bigEndian ? TextFileEncoding::Utf16Be : TextFileEncoding::Utf16Le);
        EXPECT_EQ(ini.value(u"condition", u"mlread_path"), QStringLiteral("C:\\メール"));
        ini.writeString(u"Condition", u"MLRead_Path", QStringLiteral("/home/ユーザー"));
        // The file has no [Window] section, so this also checks that added lines are written in
        // the file's own encoding.
        ini.writeString(u"Window", u"Left", QStringLiteral("10"));
        const QByteArray out = ini.toBytes();
        ASSERT_TRUE(out.startsWith(bigEndian ? "\xFE\xFF" : "\xFF\xFE"));
        const IniFile again = IniFile::fromBytes(out);
        EXPECT_EQ(again.encoding(), ini.encoding());
        EXPECT_EQ(again.value(u"Condition", u"MLRead_Path"), QStringLiteral("/home/ユーザー"));
        EXPECT_EQ(again.value(u"Condition", u"Other"), QStringLiteral("残す"));
        EXPECT_EQ(again.value(u"Window", u"Left"), QStringLiteral("10"));
    }
}

TEST(IniFile, Cp932FileReadAndWrittenBackWithUnknownKeysByteForByte) {
    const QString fixture = QStringLiteral(PV_FIXTURES_DIR "/settings/cp932.ini");
    auto opened = IniFile::open(fixture);
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    IniFile ini = std::move(opened).value();
    const QByteArray original = readAll(fixture);
    EXPECT_EQ(ini.encoding(), TextFileEncoding::Ansi932);
    EXPECT_EQ(ini.value(u"Condition", u"MLRead_Path"), QStringLiteral("C:\\メール\\受信"));
    EXPECT_EQ(ini.value(u"Condition", u"HomePath"), QStringLiteral("D:\\ホーム"));
    EXPECT_EQ(ini.value(u"Condition", u"Subject"), QStringLiteral("\u3000重要"));
    EXPECT_EQ(ini.value(u"Other", u"Keep"), QStringLiteral("x"));
    // Checked before the first write: decoding the file must not change what is written back.
    EXPECT_EQ(ini.toBytes(), original);

    ini.writeString(u"Condition", u"MLRead_Path", QStringLiteral("/home/メール"));
    const QByteArray out = ini.toBytes();
    // Still code page 932, and every line not written is the same bytes as before.
    EXPECT_TRUE(out.contains(QByteArray("MLRead_Path=/home/\x83\x81\x81\x5b\x83\x8b\r\n")));
    // Code page 932 has more than one byte pair for some characters, these two among them.
    // Encoding the decoded text again could pick the other pair, so the line's original bytes have
    // to be kept.
    EXPECT_TRUE(out.contains(QByteArray("\r\nUnknownMemo=\x87\x90\xed\x40\r\n")));
    EXPECT_EQ(out.left(original.indexOf("MLRead_Path")),
              original.left(original.indexOf("MLRead_Path")));
    EXPECT_TRUE(out.endsWith(original.mid(original.indexOf("HomePATH"))));

    // A value code page 932 cannot hold turns the file into UTF-8 rather than losing it.
    ini.writeString(u"Condition", u"Subject", QStringLiteral("한국어 😀"));
    const IniFile again = IniFile::fromBytes(ini.toBytes());
    // The whole file has changed encoding, so from here the untouched lines are compared as text
    // and no longer as bytes.
    EXPECT_EQ(again.encoding(), TextFileEncoding::Utf8);
    EXPECT_EQ(again.value(u"Condition", u"Subject"), QStringLiteral("한국어 😀"));
    EXPECT_EQ(again.value(u"Condition", u"MLRead_Path"), QStringLiteral("/home/メール"));
    EXPECT_EQ(again.value(u"Condition", u"UnknownMemo"), QStringLiteral("≒纊"));
}

TEST(IniFile, SaveCreatesFileAndReportsUnwritableFileByName) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/postvault.ini"));
    IniFile ini;
    ini.setPath(path);
    ini.writeString(u"Window", u"Left", QStringLiteral("5"));
    // The folder "sub" does not exist yet; save() creates it. A new file gets CRLF line ends.
    ASSERT_TRUE(ini.save().ok());
    EXPECT_EQ(readAll(path), QByteArray("[Window]\r\nLeft=5\r\n"));

    // A folder standing where the file should be.
    IniFile blocked;
    // This relies on the save above, which left "sub" behind as a folder.
    blocked.setPath(dir.filePath(QStringLiteral("sub")));
    auto r = blocked.save();
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("sub")))));
    EXPECT_TRUE(r.error().startsWith(QStringLiteral("設定ファイル「")));

    // A read-only file (permissions do not bind root, so only checked for other users).
    if (geteuid() != 0) {
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        auto ro = ini.save();
        EXPECT_FALSE(ro.ok());
        EXPECT_TRUE(ro.error().contains(path));
    }
}

TEST(IniFile, OpenMissingIsEmptyButUnreadableIsAnError) {
    QTemporaryDir dir;
    // A missing file counts as empty settings, while a path that exists but cannot be read is an
    // error, so a caller does not take unreadable settings for a first start.
    auto missing = IniFile::open(dir.filePath(QStringLiteral("none.ini")));
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->value(u"Window", u"Left").has_value());
    auto folder = IniFile::open(dir.path());
    EXPECT_FALSE(folder.ok());
}
