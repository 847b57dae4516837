// The rules around a gpg run, as tables: the GPGPath checks, names and command line, the
// status channel, ExtractBase64Section, and what a decrypted message shows.
#include "core/pgp/DecryptedMessage.h"
#include "core/pgp/GpgCommand.h"
#include "core/pgp/GpgStatus.h"
#include "core/pgp/GpgTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::pgp;

namespace {

// Checks the rules around a gpg run without starting gpg: small inputs go through the path check,
// the file naming, the status parser and the section extractor, and the results are compared with
// fixed values. writeAll puts the exact bytes of a fixture on disk, and the path, armor and
// message tests hand that file over by name from a QTemporaryDir of their own. The status tests
// feed text to parseGpgStatus and pass its report on to the functions that turn it into a cause or
// a shown sentence. The message tests read one decrypted file from the corpus and one written on
// the spot.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

TEST(GpgCommand, GpgPathRules) {
    QTemporaryDir dir;
    const QString program = dir.filePath("gpg bin/gpg");
    // The folder name holds a space, so a check that split the parameter at blanks would fail the
    // accepted rows.
    QDir().mkpath(dir.filePath("gpg bin"));
    writeAll(program, "#!/bin/sh\n");
    // The execute bit is what separates this file from the plain one below. Writing a file through
    // QFile does not set it, so without this call the accepted rows would be refused.
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString plain = dir.filePath("not-executable");
    writeAll(plain, "x");
    struct Case {
        QString parameter;
        bool ok;
    };
    const Case cases[] = {
        {program, true},
        {"  " + program + " \t", true}, // blanks around the path are trimmed
        {"Dummy Data", false},
        {"", false},
        {dir.filePath("gpg bin"), false}, // a folder
        {plain, false},                   // not executable
        {dir.filePath("missing"), false},
    };
    for (const Case& c : cases) {
        const auto r = resolveGpgPath(c.parameter, kGpgPathMissing);
        EXPECT_EQ(r.ok(), c.ok) << c.parameter.toStdString();
        if (c.ok) {
            // The result is the trimmed path, so the row with blanks around it must also come back
            // equal to program.
            EXPECT_EQ(*r, program);
        } else {
            // Only the start is compared, because the place where the path is set follows the
            // fixed text in the same message.
            EXPECT_TRUE(r.error().startsWith(kGpgPathMissing));
        }
    }
    // The second argument chooses the opening words of the error, so one check serves both path
    // settings.
    EXPECT_TRUE(resolveGpgPath("", kGpg2PathMissing).error().startsWith(kGpg2PathMissing));
    // Where to set it follows the fixed text.
    EXPECT_TRUE(
        resolveGpgPath("", kGpgPathMissing)
            .error()
            .startsWith(kGpgPathMissing +
                        QStringLiteral("\r\n設定場所: メニュー「設定」→「パラメータ設定TAB」"
                                       "で開く「パラメータ設定」ページの GPGPath")));
}

TEST(GpgCommand, NamesAndCommandLine) {
    // The entry's suffix is dropped before "Dcr_" and ".txt" are put around the name:
    // encrypted.asc is decrypted into Dcr_encrypted.txt in the same folder.
    const GpgFiles e = gpgFilesForEntry("/w", "encrypted.asc");
    EXPECT_EQ(e.input, "/w/encrypted.asc");
    EXPECT_EQ(e.output, "/w/Dcr_encrypted.txt");
    EXPECT_EQ(gpgFilesForEntry("/w", "noext").output, "/w/Dcr_noext.txt");
    // An entry name is cut to its last component, so the folders in "../../etc/x.asc" have no
    // effect and both names stay under /w.
    const GpgFiles evil = gpgFilesForEntry("/w", "../../etc/x.asc");
    EXPECT_EQ(evil.input, "/w/x.asc");
    EXPECT_EQ(evil.output, "/w/Dcr_x.txt");
    // For a message the work files take the base name of the .eml, not its folder. The blank and
    // the Japanese characters in the name are kept.
    const GpgFiles m = gpgFilesForMessage("/w", "/data/mail_dat/報告 1.eml");
    EXPECT_EQ(m.input, "/w/報告 1.asc");
    EXPECT_EQ(m.output, "/w/Dcr_報告 1.txt");
    // The 3 turns up as "-&3", which gpg reads as file descriptor 3 only when
    // --enable-special-filenames is given. Plaintext goes there while the status lines go to
    // descriptor 1, so the two never mix. The path is one list element, so its blank needs no
    // quoting.
    EXPECT_EQ(gpgDecryptArguments("/w/in file.asc", 3),
              (QStringList{"--status-fd", "1", "--enable-special-filenames", "--output", "-&3",
                           "--quiet", "--decrypt", "/w/in file.asc"}));
}

TEST(GpgStatus, SignatureStates) {
    struct Case {
        const char* status;
        SignatureState state;
        const char* text;
    };
    // Percent escapes in the user id are decoded, so %3C and %3E show as angle brackets. In the
    // BADSIG row a later GOODSIG from another signer must not lift the state: it stays Bad and
    // names Alice. In the last row the text carries the key id 1234ABCD from the status lines.
    const Case cases[] = {
        {"[GNUPG:] DECRYPTION_OKAY\n", SignatureState::None, ""},
        {"[GNUPG:] GOODSIG 1234ABCD Alice %3Calice@example.org%3E\n[GNUPG:] DECRYPTION_OKAY\n",
         SignatureState::Good, "署名は正しく検証されました: Alice <alice@example.org>"},
        {"[GNUPG:] BADSIG 1234ABCD Alice\n[GNUPG:] GOODSIG 99 Other\n", SignatureState::Bad,
         "署名が正しくありません（改ざんのおそれがあります）: Alice"},
        {"[GNUPG:] ERRSIG 1234ABCD 1 8 00 1600000000 9 -\n[GNUPG:] NO_PUBKEY 1234ABCD\n",
         SignatureState::UnknownKey, "署名を検証できません（公開鍵がありません: 1234ABCD）"},
    };
    for (const Case& c : cases) {
        const GpgReport r = parseGpgStatus(c.status);
        EXPECT_EQ(r.signature, c.state) << c.status;
        EXPECT_EQ(signatureStatusText(r), QString::fromUtf8(c.text)) << c.status;
    }
    EXPECT_TRUE(parseGpgStatus("[GNUPG:] DECRYPTION_OKAY\n").decryptionOkay);
    EXPECT_TRUE(
        parseGpgStatus("[GNUPG:] NO_SECKEY 1\n[GNUPG:] DECRYPTION_FAILED\n").decryptionFailed);
}

// Each row ends in the same DECRYPTION_FAILED line, so the cause has to come from the lines before
// it. A launched pinentry with no further error means the passphrase was not accepted; without a
// pinentry line or any other hint the cause stays Unknown.
TEST(GpgStatus, FailureCauses) {
    struct Case {
        const char* status;
        FailureCause cause;
    };
    // Status lines as gpg 2.2 writes them.
    const Case cases[] = {
        {"[GNUPG:] NEED_PASSPHRASE_SYM 9 3 8\n[GNUPG:] PINENTRY_LAUNCHED 3   \n"
         "[GNUPG:] ERROR symkey_decrypt.maybe_error 11_BAD_PASSPHRASE\n"
         "[GNUPG:] DECRYPTION_FAILED\n",
         FailureCause::BadPassphrase},
        {"[GNUPG:] PINENTRY_LAUNCHED 3\n[GNUPG:] CANCELED_BY_USER\n[GNUPG:] DECRYPTION_FAILED\n",
         FailureCause::Cancelled},
        {"[GNUPG:] ENC_TO D6D0C3853FEF2920 18 0\n[GNUPG:] PINENTRY_LAUNCHED 3\n"
         "[GNUPG:] ERROR pkdecrypt_failed 67108875\n[GNUPG:] DECRYPTION_FAILED\n",
         FailureCause::BadPassphrase},
        {"[GNUPG:] PINENTRY_LAUNCHED 3\n[GNUPG:] ERROR pkdecrypt_failed 83886179\n"
         "[GNUPG:] DECRYPTION_FAILED\n",
         FailureCause::Cancelled},
        {"[GNUPG:] PINENTRY_LAUNCHED 3\n[GNUPG:] DECRYPTION_FAILED\n",
         FailureCause::PassphraseNotAccepted},
        {"[GNUPG:] NO_SECKEY D6D0C3853FEF2920\n[GNUPG:] DECRYPTION_FAILED\n",
         FailureCause::NoSecretKey},
        {"[GNUPG:] ENC_TO D6D0C3853FEF2920 18 0\n[GNUPG:] DECRYPTION_FAILED\n",
         FailureCause::Unknown},
    };
    // The pkdecrypt_failed numbers follow libgpg-error, with the source in the high bits and the
    // code in the low 16. 67108875 is 4 * 16777216 + 11, the same 11 as in 11_BAD_PASSPHRASE of
    // the first row. 83886179 is 5 * 16777216 + 99, which has to come out as Cancelled.
    for (const Case& c : cases)
        EXPECT_EQ(failureCause(parseGpgStatus(c.status)), c.cause) << c.status;
    // An unknown cause gives no text at all, so a caller can tell it from a cause with a sentence
    // of its own.
    EXPECT_TRUE(failureCauseText(parseGpgStatus("[GNUPG:] DECRYPTION_FAILED\n")).isEmpty());
    // NO_SECKEY is enough by itself; the cause does not wait for a DECRYPTION_FAILED line.
    EXPECT_EQ(failureCauseText(parseGpgStatus("[GNUPG:] NO_SECKEY 1\n")),
              QStringLiteral("この暗号文を復号できる秘密鍵がありません"));
}

TEST(ExtractBase64Section, Table) {
    // The text holds an empty line, that is two CRLF in a row, so that the RemoveLF row has
    // something to shorten. toBase64 gives it as one unbroken line.
    const QString hello = QString::fromUtf8(QByteArray("こんにちは\r\n\r\n世界").toBase64());
    struct Case {
        const char* what;
        QStringList lines;
        bool searchBoundary;
        bool removeLF;
        // nullopt stands for "no section found", which differs from a section that decodes to an
        // empty string.
        std::optional<QString> expected;
    };
    // A section runs from a delimiter line, past a line with "base64", to the next delimiter or
    // the end of the lines. Longer lines such as "--=-=abc" still count as delimiters. In the show
    // row "--b1=-=" does not contain "--=-=", so the result proves that the delimiter came from
    // the boundary, which stands on a continuation line of the header.
    const std::vector<Case> cases = {
        {"default delimiter around a base64 section",
         {"head", "--=-=abc", "Content-Transfer-Encoding: base64", "", hello, "--=-=abc--", "tail"},
         false,
         false,
         QString::fromUtf8("こんにちは\r\n\r\n世界")},
        {"RemoveLF reduces the doubled line break",
         {"--=-=abc", "Content-Transfer-Encoding: base64", "", hello, "--=-=abc--"},
         false,
         true,
         QString::fromUtf8("こんにちは\r\n世界")},
        {"no second delimiter: to the end",
         {"--=-=", "base64", hello},
         false,
         false,
         QString::fromUtf8("こんにちは\r\n\r\n世界")},
        {"no delimiter line: nothing", {"plain body", "base64", hello}, false, false, std::nullopt},
        {"no base64 between the delimiters: nothing",
         {"--=-=", "just text", "--=-="},
         false,
         false,
         std::nullopt},
        {"\"base64\" is case-sensitive",
         {"--=-=", "BASE64", hello, "--=-="},
         false,
         false,
         std::nullopt},
        {"show flow: the multipart/alternative boundary is the delimiter",
         {"Content-Type: multipart/alternative;", " boundary=\"b1=-=\"", "",
          "--b1=-=", "Content-Transfer-Encoding: base64", "", hello, "--b1=-=--"},
         true,
         false,
         QString::fromUtf8("こんにちは\r\n\r\n世界")},
        {"save flow: no boundary search",
         {"Content-Type: multipart/alternative;", " boundary=\"b1\"", "", "--b1",
          "Content-Transfer-Encoding: base64", "", hello, "--b1--"},
         false,
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Only removeLF is set, so the delimiter in the table is the one a fresh ExtractParams
        // carries unless the boundary search supplies another.
        ExtractParams p;
        p.removeLF = c.removeLF;
        EXPECT_EQ(ExtractBase64Section(c.lines, p, c.searchBoundary), c.expected) << c.what;
    }
    // The placeholder "Dummy Data" counts as not set and gives the default delimiter, while "##"
    // further down is taken as it stands.
    EXPECT_EQ(extractParamsFrom("Dummy Data", "1").delimiter, "--=-=");
    EXPECT_TRUE(extractParamsFrom("", "1").removeLF);
    EXPECT_EQ(extractParamsFrom("##", "0").delimiter, "##");
}

TEST(DecryptedMessage, PartsGiveListTwoAndTheFirstTextPart) {
    const QString file = QStringLiteral(PV_CORPORA_DIR) +
                         "/pgp/decrypted/thunderbird_encrypted_signed_with_pubkey.eml.decrypted";
    if (!QFileInfo::exists(file)) GTEST_SKIP() << "corpus missing";
    QTemporaryDir dir;
    // The reader gets a copy under the name a gpg run would give its output, so the corpus file
    // itself is not handed over.
    const QString copy = dir.filePath("Dcr_encrypted.txt");
    QFile::copy(file, copy);
    auto view = readDecryptedMessage(copy, DecryptFlow::Show, {});
    ASSERT_TRUE(view.ok());
    EXPECT_TRUE(view->hasParts);
    // This has to be an ASSERT: the lines below index entries and must not run on a shorter list.
    ASSERT_EQ(view->entries.size(), 2);
    EXPECT_EQ(view->entries[0].name, "OpenPGP_0x25F0072459E47AE2.asc");
    EXPECT_EQ(view->entries[0].iconExtension, ".asc");
    EXPECT_EQ(view->entries[1].name, "OpenPGP_signature");
    EXPECT_EQ(view->entries[1].iconExtension, ".dat"); // the signature gets the "dat" icon
    EXPECT_TRUE(view->text.has_value());
    EXPECT_FALSE(view->html.has_value());

    // A single-part message without delimiter lines shows its body unchanged.
    const QString single = dir.filePath("single.txt");
    writeAll(single, "Content-Type: text/plain; charset=utf-8\r\n\r\nline one\r\nline two\r\n");
    auto plain = readDecryptedMessage(single, DecryptFlow::Show, {});
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain->hasParts);
    // The headers up to the first empty line are gone, and so is the final CRLF, but the line
    // break inside the body stays CRLF.
    EXPECT_EQ(plain->text, QString("line one\r\nline two"));
    // The save flow gives the same body as separate lines, without their line ends.
    auto saved = readDecryptedMessage(single, DecryptFlow::SaveListII, {});
    EXPECT_EQ(saved->saveLines, (QStringList{"line one", "line two"}));
}

TEST(DecryptedMessage, ArmorChecksAndInlineText) {
    QTemporaryDir dir;
    const QString armored = dir.filePath("a.asc");
    writeAll(armored, "-----BEGIN PGP MESSAGE-----\n\nhQEMA...\n-----END PGP MESSAGE-----\n");
    EXPECT_TRUE(checkArmor(armored).armored);
    const QString pdf = dir.filePath("b.asc");
    // The first empty line ends the header block, so it holds "%PDF-1.4" and "some". The file has
    // bare LF, but the block is joined with CRLF.
    writeAll(pdf, "%PDF-1.4\nsome\n\n-----BEGIN PGP MESSAGE-----\n");
    const ArmorCheck no = checkArmor(pdf);
    EXPECT_FALSE(no.armored); // the armor line after the first empty line does not count
    EXPECT_EQ(no.headerBlock, "%PDF-1.4\r\nsome");
    // With true the bytes are read as ISO-2022-JP: ESC $ B switches to two-byte characters, the
    // ten bytes $3$s$K$A$O make five kana, and ESC ( B switches back to ASCII. With false the
    // bytes are taken as UTF-8, so c3 a9 becomes one letter.
    EXPECT_EQ(decodeInlineOutput("\x1b$B$3$s$K$A$O\x1b(B", true), QString::fromUtf8("こんにちは"));
    EXPECT_EQ(decodeInlineOutput("caf\xc3\xa9", false), QString::fromUtf8("café"));
}

} // namespace
