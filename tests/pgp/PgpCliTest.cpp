// postvault-cli decrypt: prints the decrypted text, exits 0 only when gpg succeeded.
#include "GpgHome.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts the command line program as a separate process and checks its exit code, standard output
// and standard error. The process inherits the environment, so the GpgHome activated last decides
// which keys it finds. The cases go from a home with the keys, through one without them, to a gpg
// path that is no program.
const QString kPgpCorpus = QStringLiteral(PV_CORPORA_DIR) + "/pgp";

// The code starts at -1, which differs from the 0 and 1 the tests expect.
struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Both streams are kept apart, since the decrypted text goes to standard output and the messages
// go to standard error.
CliRun runCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(PV_CLI_PATH), QStringList{"decrypt"} + args);
    p.waitForFinished(90000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(DecryptCli, PrintsTextWritesAttachmentsAndFailsWithoutTheKey) {
    if (!QFileInfo(PV_GPG_PATH).isExecutable()) GTEST_SKIP() << "gpg not installed";
    if (!QFileInfo::exists(kPgpCorpus)) GTEST_SKIP() << "corpus missing";
    QTemporaryDir out;
    {
        pv::test::GpgHome home;
        home.importCorpusKeys(kPgpCorpus + "/keys");
        home.activate();
        // The blanks around the path are intended: the program has to trim them.
        const CliRun run = runCli({kPgpCorpus + "/messages/encrypted_with_received_headers.eml",
                                   "--gpg", QString("  %1 ").arg(PV_GPG_PATH)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith("hi back")) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("署名は正しく検証されました")))
            << run.err.toStdString();

        const CliRun withOut =
            runCli({kPgpCorpus + "/messages/thunderbird_encrypted_signed_with_pubkey.eml", "--gpg",
                    PV_GPG_PATH, "--out", out.path()});
        EXPECT_EQ(withOut.exitCode, 0) << withOut.err.toStdString();
        // With --out, the attachments of the message land in the folder under their own names.
        EXPECT_TRUE(QFileInfo::exists(out.filePath("OpenPGP_signature")));
        EXPECT_TRUE(QFileInfo::exists(out.filePath("OpenPGP_0x25F0072459E47AE2.asc")));
    }
    {
        pv::test::GpgHome empty; // no secret key
        empty.activate();
        const CliRun run = runCli(
            {kPgpCorpus + "/messages/encrypted_with_received_headers.eml", "--gpg", PV_GPG_PATH});
        EXPECT_EQ(run.exitCode, 1);
        // A failed run prints nothing here, so a caller reading the output cannot take an error
        // message for mail text.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("復号できませんでした")))
            << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("復号完了")));
    }
    // A folder is given as the gpg path, so the program asks for the path setting.
    const CliRun noGpg =
        runCli({kPgpCorpus + "/messages/encrypted_with_received_headers.eml", "--gpg", out.path()});
    EXPECT_EQ(noGpg.exitCode, 1);
    EXPECT_TRUE(noGpg.err.contains(QStringLiteral("GPG.exeのパス設定をしてください")));
}

} // namespace
