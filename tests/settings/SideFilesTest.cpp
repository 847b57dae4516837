/*
 * Checks the settings side files by running the library calls on real files in a temporary folder.
 * Text goes in or out through those calls, while two small helpers handle the raw bytes, so marks,
 * encodings and line ends are compared exactly. The history test touches no file and works on
 * string lists alone.
 */
#include "core/settings/SideFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::settings;
using pv::base::TextFileEncoding;

namespace {

// A file that cannot be opened gives an empty array, so comparing with non-empty bytes fails in
// that case too.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed assertion here returns from this helper only: the failure is recorded, but the calling
// test runs on. The file is closed on return, so the bytes are on disk before the code under test
// reads them.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SideFiles, ReadHonoursTheByteOrderMarkAndEveryLineEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("$Subject_KeyStr.Txt"));
    struct Case {
        QByteArray bytes;
        TextFileEncoding encoding;
    };
    // The code page 932 case ends its first line with a lone CR. In the UTF-16 case 名 is stored as
    // 0D 54, so splitting on single bytes would see a false CR; its length of 16 is given because
    // the literal holds zeros.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "件名\r\nabc\r\n",
         TextFileEncoding::Utf8WithBom},
        {"件名\nabc", TextFileEncoding::Utf8},
        {"\x8C\x8F\x96\xBC\rabc\r\n", TextFileEncoding::Ansi932},
        {QByteArray("\xFF\xFE\xF6\x4E\x0D\x54\x0D\x00\x0A\x00"
                    "a\0b\0c\0",
                    16),
         TextFileEncoding::Utf16Le},
    };
    for (const Case& c : cases) {
        writeAll(path, c.bytes);
        auto r = readTextLines(path);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->encoding, c.encoding);
        EXPECT_EQ(r->lines, QStringList({QStringLiteral("件名"), QStringLiteral("abc")}))
            << c.bytes.toHex().toStdString();
    }
    EXPECT_FALSE(readTextLines(dir.filePath(QStringLiteral("missing"))).ok());
}

TEST(SideFiles, WrittenInTheirStatedForm) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("$RNK_Name.Txt"));
    // The empty second string must come out as a line of its own, which is why the expected bytes
    // end in two CRLF pairs.
    ASSERT_TRUE(writeUtf8Lines(path, {QStringLiteral("【完了】"), QString()}).ok());
    EXPECT_EQ(readAll(path), QByteArray("\xEF\xBB\xBF【完了】\r\n\r\n"));

    // A history read as code page 932 goes back as code page 932 ...
    ASSERT_TRUE(writeTextLines(path, {QStringLiteral("件名")}, TextFileEncoding::Ansi932).ok());
    EXPECT_EQ(readAll(path), QByteArray("\x8C\x8F\x96\xBC\r\n"));
    // ... unless a typed character does not exist there: then UTF-8, nothing lost.
    ASSERT_TRUE(writeTextLines(path, {QStringLiteral("件名 😀")}, TextFileEncoding::Ansi932).ok());
    EXPECT_EQ(readTextLines(path)->lines, QStringList{QStringLiteral("件名 😀")});

    EXPECT_FALSE(writeUtf8Lines(dir.path(), {QStringLiteral("x")}).ok());
}

TEST(SideFiles, FormTitleAndPasswordFile) {
    QTemporaryDir dir;
    EXPECT_TRUE(readFormTitle(dir.path()).isEmpty());
    ASSERT_TRUE(writeFormTitle(dir.path(), QStringLiteral("Postvault管理 -- mail.fdb")).ok());
    EXPECT_EQ(readFormTitle(dir.path()), QStringLiteral("Postvault管理 -- mail.fdb"));

    const QString pass = sideFilePath(dir.path(), kSmtpPassFile);
    ASSERT_TRUE(ensureFileExists(pass).ok());
    EXPECT_TRUE(QFile::exists(pass));
    // Qt also reports the current user's own rights on Unix; they are masked out, leaving owner
    // read and write and nothing for group or others.
    EXPECT_EQ(QFile::permissions(pass) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(writeBinaryFile(pass, QByteArray("\x01\x00\x02", 3)).ok());
    // Calling it on a file that already has content must leave the three bytes as they are.
    ASSERT_TRUE(ensureFileExists(pass).ok());
    EXPECT_EQ(readBinaryFile(pass).value(), QByteArray("\x01\x00\x02", 3));
}

TEST(History, AddToHistory) {
    struct Case {
        QStringList before;
        QString text;
        QStringList after;
    };
    // Holds "0" to "19" with the newest first, so adding "new" must give "new", "0" to "18".
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QString::number(i);
    QStringList pushed = QStringList{QStringLiteral("new")} + twenty.mid(0, 19);
    QStringList dupAtEnd = twenty;
    dupAtEnd.removeLast();
    const Case cases[] = {
        {{}, QStringLiteral("a"), {QStringLiteral("a")}},
        {{QStringLiteral("b"), QStringLiteral("a")},
         QStringLiteral("a"),
         {QStringLiteral("a"), QStringLiteral("b")}},
        // Only the first later copy goes.
        {{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("a")},
         QStringLiteral("a"),
         {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("a")}},
        // Exact comparison: case and blanks count.
        {{QStringLiteral("A")}, QStringLiteral("a"), {QStringLiteral("a"), QStringLiteral("A")}},
        // A 21st distinct entry pushes out the oldest.
        {twenty, QStringLiteral("new"), pushed},
        // A repeat of the oldest moves it to the top and keeps 20.
        {twenty, QStringLiteral("19"), QStringList{QStringLiteral("19")} + dupAtEnd},
    };
    for (const Case& c : cases) {
        QStringList h = c.before;
        addToHistory(h, c.text);
        EXPECT_EQ(h, c.after) << c.text.toStdString();
    }
}
