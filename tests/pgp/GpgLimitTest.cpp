// The plaintext limit of a gpg run, with real compression bombs made by real gpg with a
// throwaway key: the run stops once the plaintext passes the limit (1000 times the input by
// default, or the limit set), the output file never grows past it and is deleted; a
// plaintext exactly at the limit still decrypts. The command line says so and exits 1, and
// prints a long inline text as it reads it.
#include "GpgHome.h"
#include "core/pgp/GpgRun.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pv;
using namespace pv::pgp;

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class GpgLimit : public ::testing::Test {
protected:
    void SetUp() override {
        if (QString(PV_GPG_PATH).isEmpty() || !QFileInfo(PV_GPG_PATH).isExecutable())
            GTEST_SKIP() << "gpg not installed";
        ASSERT_EQ(m_home.gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                              "Bomb <bomb@example.org>", "future-default", "default", "never"}),
                  0);
        m_home.activate();
    }
    // The armored message of plaintext, compressed with algorithm (zlib, bzip2).
    QByteArray encrypt(const QByteArray& plaintext, const char* algorithm) {
        const QString file = m_work.filePath(QStringLiteral("plain"));
        EXPECT_TRUE(writeBytes(file, plaintext));
        return encryptFile(file, algorithm);
    }
    // The armored message of size zero bytes (a sparse file: nothing of it is ever in memory).
    QByteArray encryptZeros(qint64 size, const char* algorithm) {
        const QString file = m_work.filePath(QStringLiteral("zeros"));
        QFile zeros(file);
        EXPECT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(size));
        zeros.close();
        return encryptFile(file, algorithm);
    }
    QByteArray encryptFile(const QString& file, const char* algorithm) {
        QByteArray armored;
        EXPECT_EQ(
            m_home.gpg({"--armor", "--encrypt", "--trust-model", "always", "-r", "bomb@example.org",
                        "--compress-algo", algorithm, "-z", "9", "--output", "-", file},
                       &armored),
            0);
        QFile::remove(file);
        return armored;
    }
    GpgFiles write(const QByteArray& armored) {
        const GpgFiles files = gpgFilesForEntry(m_work.path(), QStringLiteral("bomb.asc"));
        EXPECT_TRUE(writeBytes(files.input, armored));
        return files;
    }
    // Runs to the end, noting the largest size the output file reached meanwhile.
    GpgOutcome run(GpgRun& r, qint64* largest) {
        QTimer watch;
        *largest = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            *largest = std::max(*largest, QFileInfo(r.files().output).size());
        });
        watch.start(1);
        return runToEnd(r, 120000);
    }

    test::GpgHome m_home;
    QTemporaryDir m_work;
};

TEST_F(GpgLimit, ABombStopsAtOneThousandTimesTheInput) {
    // 128 MB of zeros in about a kilobyte.
    const QByteArray armored = encryptZeros(qint64(128) << 20, "bzip2");
    ASSERT_LT(armored.size(), 4096);
    const GpgFiles files = write(armored);
    const qint64 limit = defaultOutputLimit(QFileInfo(files.input).size());
    EXPECT_EQ(limit, 1000 * QFileInfo(files.input).size());
    GpgRun r(test::gpgProgram(), files);
    qint64 largest = 0;
    const GpgOutcome out = run(r, &largest);
    EXPECT_EQ(out.end, GpgOutcome::End::TooLarge);
    EXPECT_EQ(out.failureText(), kDecryptedTooLarge.arg(limit));
    EXPECT_LE(largest, limit);
    EXPECT_FALSE(QFileInfo::exists(files.output)) << "partial output deleted";
    EXPECT_FALSE(QFileInfo::exists(files.input));
    EXPECT_TRUE(r.takeOutput().isEmpty());
    EXPECT_EQ(defaultOutputLimit(qint64(5) << 20), kMaxOutputBytes) << "1 GB at most";
}

TEST_F(GpgLimit, ALoweredLimitStopsAMegabyteOfCiphertext) {
    // About a megabyte of ciphertext (zlib reaches some 1:1000 on zeros) under a 16 MB limit.
    const QByteArray armored = encryptZeros(qint64(1) << 30, "zlib");
    ASSERT_GT(armored.size(), 1 << 20);
    const GpgFiles files = write(armored);
    GpgRun r(test::gpgProgram(), files);
    const qint64 limit = 16 << 20;
    r.setOutputLimit(limit);
    qint64 largest = 0;
    const GpgOutcome out = run(r, &largest);
    EXPECT_EQ(out.end, GpgOutcome::End::TooLarge) << out.failureText().toStdString();
    EXPECT_EQ(out.failureText(), kDecryptedTooLarge.arg(limit));
    EXPECT_LE(largest, limit);
    EXPECT_FALSE(QFileInfo::exists(files.output));
}

TEST_F(GpgLimit, APlaintextAtTheLimitDecrypts) {
    QByteArray plaintext(300 * 1024, Qt::Uninitialized);
    QRandomGenerator(28).fillRange(reinterpret_cast<quint32*>(plaintext.data()),
                                   plaintext.size() / 4);
    const QByteArray armored = encrypt(plaintext, "zlib");
    for (const qint64 limit : {qint64(plaintext.size()), qint64(plaintext.size() - 1)}) {
        GpgRun r(test::gpgProgram(), write(armored));
        r.setOutputLimit(limit);
        const GpgOutcome out = runToEnd(r, 60000);
        if (limit == plaintext.size()) {
            ASSERT_TRUE(out.succeeded()) << out.failureText().toStdString();
            EXPECT_EQ(r.takeOutput(), plaintext);
        } else {
            EXPECT_EQ(out.end, GpgOutcome::End::TooLarge);
            EXPECT_FALSE(QFileInfo::exists(r.files().output));
        }
    }
}

TEST_F(GpgLimit, TheCommandLineStopsABombInlineAndAsPgpMime) {
    const QByteArray armored = encryptZeros(qint64(128) << 20, "bzip2");
    const QByteArray inlineMail = "From: a@example.org\r\nTo: b@example.org\r\nSubject: bomb\r\n"
                                  "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
                                  armored;
    const QByteArray mimeMail =
        "From: a@example.org\r\nTo: b@example.org\r\nSubject: bomb\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
        "boundary=\"B\"\r\n\r\n--B\r\nContent-Type: application/pgp-encrypted\r\n\r\n"
        "Version: 1\r\n\r\n--B\r\nContent-Type: application/octet-stream; "
        "name=\"encrypted.asc\"\r\nContent-Disposition: inline; filename=\"encrypted.asc\"\r\n"
        "\r\n" +
        armored + "\r\n--B--\r\n";
    for (const auto& [name, mail] :
         {std::pair{"inline.eml", inlineMail}, std::pair{"pgpmime.eml", mimeMail}}) {
        const QString path = m_work.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(writeBytes(path, mail));
        QProcess p;
        p.start(QStringLiteral(PV_CLI_PATH), {"decrypt", path, "--gpg", PV_GPG_PATH});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << name << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("復号したデータが上限（"))) << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << name;
    }
}

// The inline text is printed as it is read: characters cut by the pieces come out whole.
TEST_F(GpgLimit, TheCommandLinePrintsALongInlineTextWhole) {
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += i % 7 == 0 ? QStringLiteral("𠮷") : QStringLiteral("あ");
    text += QStringLiteral("\r\n末尾");
    const QByteArray mail = "From: a@example.org\r\nSubject: long\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
                            encrypt(text.toUtf8(), "zlib");
    const QString path = m_work.filePath(QStringLiteral("long.eml"));
    ASSERT_TRUE(writeBytes(path, mail));
    QProcess p;
    p.start(QStringLiteral(PV_CLI_PATH), {"decrypt", path, "--gpg", PV_GPG_PATH});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput(), text.toUtf8() + "\n");
}

} // namespace
