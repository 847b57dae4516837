// The page's files (list, template as RTF or text) and the password file layouts.
#include "core/rtf/RtfText.h"
#include "core/rtf/RtfWriter.h"
#include "core/send/ListFiles.h"
#include "core/send/PasswordFile.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace pv::send;

namespace {
// Writes lists, templates and password blobs, then compares what the readers return with the
// original text, and in places checks the raw bytes too. File tests work in a temporary folder of
// their own, while most blob tests stay in memory. legacyBlob encrypts by hand so that the legacy
// reader has input; the sealed form is made by sealPassword and opened again.
QString u(const char* s) {
    return QString::fromUtf8(s);
}
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// Opening for writing truncates the file, and the QFile destructor closes it before a reader opens
// it.
void writeBytes(const QString& path, const QByteArray& b) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

// The older password layout, written the way the Windows program wrote it.
QByteArray legacyBlob(const QByteArray& salt, const QByteArray& plain) {
    unsigned char key[32];
    // The key is the SHA-256 of the first eight salt bytes, so a salt needs at least eight.
    SHA256(reinterpret_cast<const unsigned char*>(salt.constData()), 8, key);
    auto block = [&](const unsigned char* in, unsigned char* out) {
        EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
        int len = 0;
        EVP_EncryptInit_ex(c, EVP_aes_256_ecb(), nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(c, 0);
        EVP_EncryptUpdate(c, out, &len, in, 16);
        EVP_CIPHER_CTX_free(c);
    };
    // The chain starts as the encryption of a zero block, not as the zero block itself.
    unsigned char zero[16] = {}, chain[16];
    block(zero, chain);
    QByteArray out = salt;
    qsizetype pos = 0;
    // Whole blocks are chained as in CBC: XOR with the previous cipher block, then encrypt. The
    // 38-byte case takes two rounds and leaves pos at 32.
    for (; pos + 16 <= plain.size(); pos += 16) {
        unsigned char x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = static_cast<unsigned char>(plain[pos + i]) ^ chain[i];
        block(x, chain);
        out.append(reinterpret_cast<const char*>(chain), 16);
    }
    // A tail shorter than a block is XORed with the encrypted chain, so nothing is padded: the
    // four bytes of "pw\r\n" give 8 + 4 = 12 bytes with the salt. Sixteen bytes leave no tail.
    if (pos < plain.size()) {
        unsigned char pad[16];
        block(chain, pad);
        for (qsizetype i = pos; i < plain.size(); ++i)
            out.append(char(static_cast<unsigned char>(plain[i]) ^ pad[i - pos]));
    }
    return out;
}
} // namespace

TEST(RecipientListFile, Utf8WithBomAndCrLfRoundTripWithoutEmptyLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    const QStringList entries = {u("\"山田\" <yamada@example.jp> >J"), u("b@example.jp")};
    ASSERT_TRUE(writeRecipientList(path, entries).ok());
    const QByteArray raw = fileBytes(path);
    EXPECT_TRUE(raw.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(raw.contains("\r\nb@example.jp\r\n"));
    // The file already ends in CR LF, so this adds an empty line, a line of spaces and a last
    // entry without a line end.
    writeBytes(path, raw + "\r\n   \r\nc@example.jp");
    auto read = readRecipientList(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, entries + QStringList{u("c@example.jp")});
}

TEST(RecipientListFile, NotUtf8IsRefusedWithTheMessage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sjis.txt");
    // 0x8E is a continuation byte in UTF-8 and cannot start a character.
    writeBytes(path, QByteArray("\x8E\x52\x93\x63 <a@example.jp>\r\n")); // 山田 in Shift-JIS
    auto read = readRecipientList(path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), u("utf-8文字コードセットで保存してください"));
}

TEST(TemplateFile, RtfWriterIsReadBackByOurReader) {
    // Braces and the backslash are RTF syntax and must be escaped; 𠮟 takes two UTF-16 units.
    const QString text =
        u("[$ToName] 様\nいつもお世話になります。\n{括弧} \\ 記号 ①髙 𠮟\tタブ\n最後");
    const QByteArray rtf = pv::rtf::rtfFromPlainText(text);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg"));
    for (const char c : rtf)
        EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << "RTF is 7-bit";
    QString back = pv::rtf::textFromRtf(rtf);
    back.replace(u("\r\n"), u("\n"));
    EXPECT_EQ(back, text);

    QTemporaryDir dir;
    ASSERT_TRUE(writeTemplateFile(dir.filePath("t.rtf"), text).ok());
    EXPECT_EQ(*readTemplateFile(dir.filePath("t.rtf")), text);
    ASSERT_TRUE(writeTemplateFile(dir.filePath("t.txt"), text).ok());
    // The exact comparison also shows that a text template has no byte order mark, unlike the
    // recipient list.
    EXPECT_EQ(fileBytes(dir.filePath("t.txt")), QString(text).replace(u("\n"), u("\r\n")).toUtf8());
    EXPECT_EQ(*readTemplateFile(dir.filePath("t.txt")), text);
}

TEST(PasswordFileLayouts, LegacySaltedLayoutIsRead) {
    const QByteArray salt("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8);
    struct Case {
        QByteArray plain;
        QString password;
    } cases[] = {
        {"pw\r\n", u("pw")},                         // shorter than a block
        {"0123456789abcd\r\n", u("0123456789abcd")}, // exactly one block
        {"a-longer-password-of-37-characters!!\r\n", u("a-longer-password-of-37-characters!!")},
        {QByteArray("\x83\x70\x83\x58\r\n"), u("パス")}, // code page 932
    };
    for (const Case& c : cases) {
        // The line end is part of the encrypted text and must be gone from the result.
        auto read = readLegacyPassword(legacyBlob(salt, c.plain));
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(*read, c.password);
    }
}

TEST(PasswordFileLayouts, SealedBlobIsVersionedAndAuthenticated) {
    const QByteArray key(32, '\x42');
    auto blob = sealPassword(u("s3cret-パス"), key);
    ASSERT_TRUE(blob.ok());
    EXPECT_TRUE(blob->startsWith("PVSP\x01"));
    EXPECT_FALSE(blob->contains("s3cret"));
    EXPECT_EQ(*openSealedPassword(*blob, key), u("s3cret-パス"));
    EXPECT_FALSE(openSealedPassword(*blob, QByteArray(32, '\x43')).ok());
    QByteArray tampered = *blob;
    tampered[tampered.size() - 20] ^= 1;
    EXPECT_FALSE(openSealedPassword(tampered, key).ok());
    QByteArray otherVersion = *blob;
    // Byte 4 follows "PVSP" and holds the version, 1 in the blob made above.
    otherVersion[4] = 2;
    EXPECT_FALSE(openSealedPassword(otherVersion, key).ok());
    // Two seals of one password differ (fresh nonce).
    EXPECT_NE(*sealPassword(u("x"), key), *sealPassword(u("x"), key));
}

TEST(PasswordFileLayouts, MissingOrEmptyFileIsAnEmptyPassword) {
    QTemporaryDir dir;
    EXPECT_EQ(*readPasswordFile(dir.filePath("none")), QString());
    writeBytes(dir.filePath("empty"), {});
    EXPECT_EQ(*readPasswordFile(dir.filePath("empty")), QString());
}
