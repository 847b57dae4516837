// The shared helpers fail the running test when the file system refuses, instead of
// leaving a missing fixture to a confusing failure later.
#include "EmlBuilder.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A path that cannot be written: its folder is a plain file.
QString unwritablePath(const QTemporaryDir& dir) {
    const QString file = pvtest::writeFile(dir.filePath(QStringLiteral("plain")), "x");
    return file + QStringLiteral("/mail.eml");
}

} // namespace

TEST(TestFiles, RefusedWriteReadAndCopyFailTheTest) {
    QTemporaryDir dir;
    const QString bad = unwritablePath(dir);
    EXPECT_NONFATAL_FAILURE(pvtest::writeFile(bad, "body"), "cannot write");
    EXPECT_NONFATAL_FAILURE(pvtest::readFile(bad), "cannot read");
    EXPECT_NONFATAL_FAILURE(pvtest::copyFile(dir.filePath(QStringLiteral("missing")),
                                             dir.filePath(QStringLiteral("copy"))),
                            "cannot copy");
}

TEST(TestFiles, WrittenBytesReadBack) {
    QTemporaryDir dir;
    const QString path = pvtest::writeFile(dir.filePath(QStringLiteral("sub/a.eml")), "abc");
    EXPECT_EQ(pvtest::readFile(path), QByteArray("abc"));
    EXPECT_EQ(pvtest::readFile(pvtest::copyFile(path, dir.filePath(QStringLiteral("b.eml")))),
              QByteArray("abc"));
}

TEST(EmlBuilder, HeaderFieldsThenBodyWithCrLf) {
    const QByteArray mail = pvtest::EmlBuilder()
                                .header("Subject", "a")
                                .header("subject", "b") // replaces, keeps its place
                                .header("To", "t@example.jp")
                                .body("text/plain; charset=us-ascii", "line")
                                .build();
    EXPECT_EQ(mail, QByteArray("Subject: b\r\nTo: t@example.jp\r\n"
                               "Content-Type: text/plain; charset=us-ascii\r\n\r\nline\r\n"));
    const QByteArray multi =
        pvtest::EmlBuilder().multipart("mixed", {pvtest::textPart("text/plain", "x")}).build();
    EXPECT_EQ(multi, QByteArray("Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                                "--BB\r\nContent-Type: text/plain\r\n\r\nx\r\n\r\n--BB--\r\n"));
}
