// gpg runs with real gpg in throwaway homes: the corpus decrypts to its expected bytes, a
// failure (other key, tampered data, a gpg that cannot start, a stale output) never passes for
// success, a passphrase is asked through the agent's pinentry, the watchdog reports a long run.
#include "core/pgp/GpgRun.h"
#include "GpgHome.h"
#include "core/message/EmlReader.h"
#include "core/pgp/DecryptedMessage.h"
#include "core/pgp/DetachedSignature.h"
#include "core/pgp/GpgTexts.h"
#include "core/pgp/PgpInput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv;
using namespace pv::pgp;

namespace {

// Three subfolders are used below: messages (the mails), decrypted (the expected bytes, named
// after the mail plus ".decrypted") and keys.
const QString kPgpCorpus = QStringLiteral(PV_CORPORA_DIR) + "/pgp";
// The setup code of the corpus's Autocrypt setup message stress.txt.
const QString kStressSetupCode = QStringLiteral("1742-0185-6197-1303-7016-8412-3581-4441-0597");

// An unreadable file gives a marker instead of empty bytes. Otherwise a missing expected file
// would compare equal to an empty output and the check would pass.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// Truncates, so content shorter than that of an earlier write to the same path leaves no old tail
// behind it.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would go on. The last statement has no semicolon; the
// caller's completes it.
#define REQUIRE_GPG_AND_CORPUS()                                                                   \
    if (QString(PV_GPG_PATH).isEmpty() || !QFileInfo(PV_GPG_PATH).isExecutable())                  \
        GTEST_SKIP() << "gpg not installed";                                                       \
    if (!QFileInfo::exists(kPgpCorpus))                                                            \
    GTEST_SKIP() << "corpus missing: " << kPgpCorpus.toStdString()

// Writes the PGP input of a corpus message the way the window does and returns its files.
GpgFiles prepareInput(const QString& mail, const QString& folder, PgpInput* kindOut = nullptr) {
    const auto eml = message::readEml(mail);
    const PgpInput in = findPgpInput(eml);
    if (kindOut) *kindOut = in;
    // An encrypted part is looked up by its caption and saved from the reader, and the file names
    // come from that caption. In the other kinds the armor is already text in the result, so the
    // file names come from the mail's own path.
    if (in.kind == PgpInput::Kind::EncryptedPart) {
        GpgFiles files = gpgFilesForEntry(folder, in.caption);
        const auto* part = message::FindMessagePart(*eml.reader, in.caption);
        if (part) (void)eml.reader->savePart(*part, files.input);
        return files;
    }
    GpgFiles files = gpgFilesForMessage(folder, mail);
    (void)writePrivateText(files.input, in.armoredText);
    return files;
}

TEST(GpgRun, CorpusMessagesDecryptToTheExpectedBytes) {
    REQUIRE_GPG_AND_CORPUS();
    // The pinentry of this home answers every request with the setup code. The key messages must
    // decrypt without asking, so only stress.txt may use it.
    test::GpgHome home(kStressSetupCode);
    home.importCorpusKeys(kPgpCorpus + "/keys");
    // Sets GNUPGHOME for this process. It has to come before the first GpgRun, whose gpg inherits
    // the environment; the key import above passes its home explicitly and does not depend on it.
    home.activate();
    struct Case {
        const char* message;
        PgpInput::Kind kind;
        bool passphrase;
    };
    // k-9-autocrypt-setup-message.eml is left out: its setup code is not in the corpus.
    const Case cases[] = {
        {"encrypted_with_received_headers.eml", PgpInput::Kind::EncryptedPart, false},
        {"mixed-up-long.eml", PgpInput::Kind::EncryptedPart, false},
        {"thunderbird_encrypted_signed_with_pubkey.eml", PgpInput::Kind::EncryptedPart, false},
        {"thunderbird_encrypted_unsigned_with_unencrypted_subject.eml",
         PgpInput::Kind::EncryptedPart, false},
        // Armor in the header block, a passphrase through the pinentry window.
        {"stress.txt", PgpInput::Kind::HeaderArmor, true},
    };
    QTemporaryDir work;
    for (const Case& c : cases) {
        PgpInput in;
        const GpgFiles files =
            prepareInput(kPgpCorpus + "/messages/" + c.message, work.path(), &in);
        EXPECT_EQ(in.kind, c.kind) << c.message;
        for (int round = 0; round < 2; ++round) { // decrypting twice gives the same result
            // The first round deleted the input, so it is written again. The returned names are
            // dropped: the same mail and folder lead to the same paths, which files still holds.
            if (round == 1) (void)prepareInput(kPgpCorpus + "/messages/" + c.message, work.path());
            GpgRun run(test::gpgProgram(), files);
            const GpgOutcome out = runToEnd(run, 60000);
            ASSERT_TRUE(out.succeeded()) << c.message << ": " << out.failureText().toStdString();
            EXPECT_EQ(out.exitCode, 0);
            EXPECT_FALSE(QFileInfo::exists(files.input)) << c.message;
            // takeOutput() hands over the plaintext and removes its file, so the output can be
            // compared only once per run.
            EXPECT_EQ(run.takeOutput(),
                      readAll(kPgpCorpus + "/decrypted/" + c.message + ".decrypted"))
                << c.message;
            EXPECT_FALSE(QFileInfo::exists(files.output)) << "read outputs are deleted";
        }
        // Covers both rounds, since the marker file stays once the pinentry has been asked.
        EXPECT_EQ(home.passphraseAsked(), c.passphrase) << c.message;
        // Without this, a case after one that asked would seem to have asked too, whatever it did
        // itself.
        QFile::remove(home.askedMarker());
    }
}

// A wrong passphrase and a cancelled pinentry are told apart from a missing key.
TEST(GpgRun, PassphraseFailuresSayWhatHappened) {
    REQUIRE_GPG_AND_CORPUS();
    QTemporaryDir work;
    struct Case {
        QString pinentry;
        bool symmetric; // stress.txt (setup code) or a message to a key with a passphrase
        FailureCause cause;
        const char* text;
    };
    const Case cases[] = {
        {"wrong", true, FailureCause::BadPassphrase, "パスフレーズが正しくありません"},
        {test::GpgHome::cancelled(), true, FailureCause::Cancelled,
         "パスフレーズの入力が取り消されました"},
        // The key's own passphrase: gpg's quiet status tells only that the pinentry was up.
        {"wrong", false, FailureCause::PassphraseNotAccepted,
         "パスフレーズが正しくないか、入力が取り消されました"},
        {test::GpgHome::cancelled(), false, FailureCause::PassphraseNotAccepted,
         "パスフレーズが正しくないか、入力が取り消されました"},
    };
    for (const Case& c : cases) {
        // A new home for each case, because the pinentry's answer is written into its script at
        // construction. It also starts with no marker and no keys.
        test::GpgHome home(c.pinentry);
        home.activate();
        GpgFiles files;
        if (c.symmetric) {
            files = prepareInput(kPgpCorpus + "/messages/stress.txt", work.path());
        } else {
            // Loopback mode hands "right" to gpg directly, so making the key does not touch the
            // fake pinentry. At decryption the pinentry answers "wrong" or cancels, and the key
            // stays locked.
            ASSERT_EQ(
                home.gpg({"--pinentry-mode", "loopback", "--passphrase", "right", "--quick-gen-key",
                          "Prot <prot@example.org>", "future-default", "default", "never"}),
                0);
            QByteArray armored;
            // Encrypting needs only the public key and so asks for no passphrase. A marker found
            // after the run therefore comes from the decryption.
            ASSERT_EQ(home.gpg({"--armor", "--encrypt", "--trust-model", "always", "-r",
                                "prot@example.org"},
                               &armored, "secret words\n"),
                      0);
            files = gpgFilesForEntry(work.path(), "prot.asc");
            writeAll(files.input, armored);
        }
        GpgRun run(test::gpgProgram(), files);
        const GpgOutcome out = runToEnd(run, 60000);
        ASSERT_FALSE(out.succeeded());
        EXPECT_TRUE(home.passphraseAsked());
        // The cause is read from the report, then the text is checked separately: first the
        // general failure line, then the line for this cause.
        EXPECT_EQ(failureCause(out.report), c.cause) << c.pinentry.toStdString();
        const QString text = out.failureText();
        EXPECT_TRUE(text.startsWith(kDecryptFailed + "\r\n" + QString::fromUtf8(c.text)))
            << text.toStdString();
        // gpg's own words ("No secret key") come apart, as the detail.
        EXPECT_TRUE(text.contains("\r\n詳細:\r\n")) << text.toStdString();
    }
}

// Three failures in turn: a missing secret key, damaged data and a program that cannot start. Each
// must end as a failure, and where gpg really runs, no plaintext may remain, neither old nor
// partial.
TEST(GpgRun, FailuresNeverPassForSuccessAndLeaveNoOutput) {
    REQUIRE_GPG_AND_CORPUS();
    test::GpgHome home;
    home.importCorpusKeys(kPgpCorpus + "/keys");
    home.activate();
    QTemporaryDir work;

    // Encrypted to a key this home does not hold.
    test::GpgHome other;
    // The second home is never activated; gpg() names it with --homedir. The run below still works
    // in the first home, which lacks this secret key.
    ASSERT_EQ(other.gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                         "Other <other@example.org>", "future-default", "default", "never"}),
              0);
    QByteArray foreign;
    ASSERT_EQ(
        other.gpg({"--armor", "--encrypt", "--trust-model", "always", "-r", "other@example.org"},
                  &foreign, "secret words\n"),
        0);
    const GpgFiles foreignFiles = gpgFilesForEntry(work.path(), "foreign.asc");
    writeAll(foreignFiles.input, foreign);
    // Placed exactly where the run would put its result. If a failed run left it there, the old
    // text could be taken for the plaintext of this message.
    writeAll(foreignFiles.output, "stale plaintext of an earlier run");
    {
        GpgRun run(test::gpgProgram(), foreignFiles);
        const GpgOutcome out = runToEnd(run, 60000);
        EXPECT_FALSE(out.succeeded());
        EXPECT_NE(out.exitCode, 0);
        EXPECT_TRUE(out.failureText().startsWith(kDecryptFailed));
        EXPECT_TRUE(run.takeOutput().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(foreignFiles.output)) << "stale output deleted";
    }

    // One byte flipped inside the large encrypted part: gpg writes plaintext, then fails.
    const auto eml = message::readEml(kPgpCorpus + "/messages/mixed-up-long.eml");
    const PgpInput in = findPgpInput(eml);
    const GpgFiles files = gpgFilesForEntry(work.path(), in.caption);
    ASSERT_TRUE(
        eml.reader->savePart(*message::FindMessagePart(*eml.reader, in.caption), files.input).ok());
    QByteArray armored = readAll(files.input);
    const qsizetype at = armored.size() / 2;
    // The new byte differs from the old one whatever that was: 'A' becomes 'B', anything else
    // becomes 'A'. Always writing 'A' would change nothing where an 'A' already stood.
    armored[at] = armored[at] == 'A' ? 'B' : 'A';
    writeAll(files.input, armored);
    {
        GpgRun run(test::gpgProgram(), files);
        const GpgOutcome out = runToEnd(run, 60000);
        EXPECT_FALSE(out.succeeded());
        EXPECT_FALSE(QFileInfo::exists(files.output)) << "tampered plaintext left behind";
        EXPECT_TRUE(run.takeOutput().isEmpty());
    }

    // A "gpg" that cannot start ends at once with the not-working text.
    const QString broken = work.filePath("broken-gpg");
    writeAll(broken, "\x01\x02 not a program");
    // With the execute permission set, a check of permissions alone would accept this file; only
    // the attempt to start it shows that it is no program.
    QFile(broken).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    writeAll(files.input, "x");
    {
        GpgRun run(broken, files);
        QElapsedTimer clock;
        clock.start();
        const GpgOutcome out = runToEnd(run, 60000);
        // Far below the 60000 ms that runToEnd() is given, so passing shows that the run ended by
        // itself and not by running out of time.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(out.end, GpgOutcome::End::NotStarted);
        EXPECT_TRUE(out.failureText().startsWith(kGpgNotWorking));
    }
}

// Needs neither gpg nor the corpus, as a shell script plays gpg. With a watchdog of 200 ms and a
// script that sleeps 1.5 s, the watchdog is due about 1.3 s before the end.
TEST(GpgRun, WatchdogReportsALongRunAndItsEndStillComes) {
    QTemporaryDir work;
    const QString slow = work.filePath("slow-gpg");
    // A stand-in that takes 1.5 s and writes its output as gpg would (--output -&3).
    writeAll(slow, "#!/bin/sh\nsleep 1.5\nwhile [ $# -gt 0 ]; do [ \"$1\" = --output ] && out=$2; "
                   "shift; done\n[ \"$out\" = '-&3' ] || exit 2\necho late >&3\nexit 0\n");
    // A script needs read permission besides execute, because the shell opens the file itself.
    QFile(slow).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const GpgFiles files = gpgFilesForEntry(work.path(), "x.asc");
    writeAll(files.input, "-----BEGIN PGP MESSAGE-----\n");
    GpgRun run(slow, files);
    run.setWatchdogInterval(200);
    // Both spies are connected before start(), so no signal of the run can be missed, however
    // early it comes.
    QSignalSpy watchdog(&run, &GpgRun::watchdogExpired);
    QSignalSpy finished(&run, &GpgRun::finished);
    run.start();
    ASSERT_TRUE(watchdog.wait(5000));
    // The watchdog only reports: the run is still going and later ends as a normal success.
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(run.watchdogFired());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(run.outcome().succeeded());
    // The script writes its text to descriptor 3, so getting it back shows that the run connected
    // that descriptor to its output. The line end comes from echo.
    EXPECT_EQ(run.takeOutput(), "late\n");
    GpgRun other(slow, files);
    // Never started: tokens differ from construction on, even for the same program and the same
    // files.
    EXPECT_NE(other.token(), run.token());
}

// A signed message inside the encryption (as Thunderbird sends it): the detached signature is
// checked on its own; good, bad (one changed letter) and unknown key.
TEST(GpgRun, DetachedSignatureOfADecryptedSignedMessage) {
    // Only gpg is required; the key, the signature and the message are all made here, without the
    // corpus.
    if (!QFileInfo(PV_GPG_PATH).isExecutable()) GTEST_SKIP() << "gpg not installed";
    test::GpgHome home;
    home.activate();
    ASSERT_EQ(home.gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                        "Signer <signer@example.org>", "future-default", "default", "never"}),
              0);
    const QByteArray data = "Content-Type: text/plain; charset=utf-8\r\n\r\nこんにちは\r\n";
    QByteArray signature;
    ASSERT_EQ(home.gpg({"--armor", "--detach-sign", "-u", "signer@example.org"}, &signature, data),
              0);
    // Wraps any body with the one signature made over data. Passing another body gives a
    // well-formed message whose signature does not match.
    const auto signedMessage = [&](const QByteArray& body) {
        return "Content-Type: multipart/signed; micalg=pgp-sha256;\r\n"
               " protocol=\"application/pgp-signature\"; boundary=\"SIG\"\r\n\r\n"
               "This is an OpenPGP/MIME signed message\r\n--SIG\r\n" +
               body +
               "\r\n--SIG\r\nContent-Type: application/pgp-signature; "
               "name=\"OpenPGP_signature.asc\"\r\n\r\n" +
               signature + "\r\n--SIG--\r\n";
    };
    const SignedParts parts = findSignedParts(signedMessage(data));
    ASSERT_TRUE(parts.found);
    // Must match to the byte, as the signature covers line ends too. In MIME the line break before
    // a boundary belongs to the boundary, so data keeps its own final CRLF and the one added after
    // it is left out.
    EXPECT_EQ(parts.signedData, data);
    EXPECT_TRUE(parts.signature.startsWith("-----BEGIN PGP SIGNATURE-----"));
    EXPECT_FALSE(findSignedParts("Content-Type: text/plain\r\n\r\nplain\r\n").found);

    QTemporaryDir work;
    auto good =
        verifyDetachedSignature(test::gpgProgram(), work.path(), signedMessage(data), 60000);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->signature, SignatureState::Good);
    EXPECT_EQ(good->signer, "Signer <signer@example.org>");
    QByteArray changed = data;
    // The blank line occurs once in data, between header and text, so a single X is put before the
    // first character of the text. The header stays intact and the message still splits into its
    // parts.
    changed.replace("\r\n\r\n", "\r\n\r\nX");
    auto bad =
        verifyDetachedSignature(test::gpgProgram(), work.path(), signedMessage(changed), 60000);
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->signature, SignatureState::Bad);
    // Checked after a good and a bad result, so neither may leave the signed data or the signature
    // in the work folder.
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files).isEmpty());

    test::GpgHome stranger; // does not know the signer
    // Replaces GNUPGHOME, so the same intact message is now checked in a home with no keys. The
    // result must be an unknown key and not a bad signature.
    stranger.activate();
    auto unknown =
        verifyDetachedSignature(test::gpgProgram(), work.path(), signedMessage(data), 60000);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->signature, SignatureState::UnknownKey);
}

} // namespace
