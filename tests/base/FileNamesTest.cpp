/*
 * Checks that an outside file name is reduced to one plain name, that a long one is shortened, and
 * that a name already taken in a folder gets a number.
 */
#include "core/base/FileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using pv::base::plainFileName;

TEST(FileNames, ReducesOutsideNamesToOnePlainName) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"report.pdf", "report.pdf"},
        {"../../evil.eml", "evil.eml"},
        {"C:\\Users\\x\\mail.msg", "mail.msg"},
        {"..", "noname.dat"},
        {"", "noname.dat"},
        {"a<b>c:d|e?f*.txt", "a_b_c_d_e_f_.txt"},
        {"name. . ", "name"},
        {"tab\tname.txt", "tab_name.txt"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(plainFileName(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}

TEST(FileNames, LongNamesKeepTheirExtensionAndWholeCharacters) {
    // Each of the 150 characters takes three bytes in UTF-8, so with ".pdf" the name has 454 bytes
    // and must be shortened to meet the limit of 200.
    const QString longName = QString(150, QChar(0x65E5)) + QStringLiteral(".pdf");
    const QString plain = plainFileName(longName);
    EXPECT_LE(plain.toUtf8().size(), 200);
    EXPECT_TRUE(plain.endsWith(QStringLiteral(".pdf")));
    // A cut inside a three-byte character would show up here as U+FFFD.
    EXPECT_FALSE(plain.contains(QChar(0xFFFD)));
}

TEST(FileNames, UniquePathDoesNotOverwrite) {
    QTemporaryDir dir;
    const QString first = pv::base::uniquePathInside(dir.path(), QStringLiteral("../a.eml"));
    EXPECT_EQ(first, QDir(dir.path()).filePath(QStringLiteral("a.eml")));
    // The file must exist on disk before the second call, or a.eml would still be free.
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(pv::base::uniquePathInside(dir.path(), QStringLiteral("a.eml")),
              QDir(dir.path()).filePath(QStringLiteral("a(1).eml")));
}
