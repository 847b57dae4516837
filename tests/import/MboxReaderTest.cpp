// Splitting mailboxes: what Python's mailbox module writes comes back byte for byte, with
// LF and CRLF line ends, and the separator rules on small hand-made mailboxes.
#include "core/import/MboxReader.h"
#include "ImportTestSupport.h"
#include "core/import/ImportSources.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace pv::import;
using namespace pv::import::test;

namespace {

// Tests the two steps that come before storing: cutting a mailbox into messages, and walking the
// given paths into a list of sources. split() opens a reader and calls next() with a new buffer
// until it reports the end or an error, checking on the way that message numbers run from 1
// without gaps. The mailbox tests compare its result byte for byte with the expected messages. The
// source tests build folders on disk, with real links, pipes and permissions, and compare the
// kind, reason and often the order of what collectImportSources returns. No database is involved.
std::vector<QByteArray> split(const QString& path) {
    std::vector<QByteArray> out;
    MboxReader reader;
    EXPECT_TRUE(reader.open(path).ok());
    for (;;) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        auto more = reader.next(buffer);
        EXPECT_TRUE(more.ok());
        // An error must end the loop as well as the end of the mailbox, or a failing reader could
        // keep it running. The value is read only after ok() has been checked.
        if (!more.ok() || !more.value()) break;
        // Checked before the message is added, so the first one is compared with 0 + 1.
        EXPECT_EQ(reader.messageNumber(), int(out.size()) + 1);
        out.push_back(buffer.data());
    }
    return out;
}

TEST(MboxReader, PythonMailboxesComeBackAsTheyWereWithFromLinesUnescaped) {
    QTemporaryDir dir;
    const int count = buildCorpus(dir.path(), 30);
    if (count == 0) GTEST_SKIP() << "gen_corpus.py or python3 is not available";
    for (const char* kind : {"lf", "crlf"}) {
        SCOPED_TRACE(kind);
        const auto messages = split(dir.filePath(QLatin1String(kind) + ".mbox"));
        ASSERT_EQ(int(messages.size()), count);
        // The expected files are numbered from 1 and the vector from 0, hence the n - 1 below.
        for (int n = 1; n <= count; ++n) {
            const QByteArray expected = readAll(
                dir.filePath(QStringLiteral("expected-%1/%2.eml").arg(QLatin1String(kind)).arg(n)));
            EXPECT_EQ(messages[size_t(n - 1)], expected) << "message " << n;
        }
        // The hand-made messages hold body lines that start with "From ".
        EXPECT_TRUE(messages[size_t(count - 2)].contains("\nFrom the start of a line"));
        // Index count - 2 is the next to last message: with 32 messages, index 30 is message 31.
        // The escape sign must be gone from its body lines.
        EXPECT_FALSE(messages[size_t(count - 2)].contains(">From"));
    }
}

TEST(MboxReader, SeparatorAndEscapeRules) {
    // Each case is a whole mailbox and the messages it must give. Exactly one ">" is taken off, so
    // ">>From b" becomes ">From b", while "> From c" is no escape because of the space and stays
    // as it is. Inside a message, a "From " line separates only after an empty line; the first
    // separator needs none, as the case with "junk" shows.
    struct Case {
        const char* name;
        QByteArray mbox;
        // The empty line before a separator is not part of the message: "b" followed by three
        // empty lines keeps two of them. With CRLF the dropped line is a CRLF too. An empty file
        // gives an empty list and no error.
        std::vector<QByteArray> messages;
    } cases[] = {
        {"escaped lines lose one >",
         "From x\nA: 1\n\n>From a\n>>From b\n> From c\n",
         {"A: 1\n\nFrom a\n>From b\n> From c\n"}},
        {"From inside a paragraph is text",
         "From x\nA: 1\n\nline\nFrom me\n\nFrom y\nB: 2\n",
         {"A: 1\n\nline\nFrom me\n", "B: 2\n"}},
        {"several empty lines keep all but the last",
         "From x\nA: 1\n\nb\n\n\n\nFrom y\nB: 2\n",
         {"A: 1\n\nb\n\n\n", "B: 2\n"}},
        {"text before the first separator is no message", "junk\nFrom x\nA: 1\n", {"A: 1\n"}},
        {"CRLF",
         "From x\r\nA: 1\r\n\r\n>From a\r\n\r\nFrom y\r\nB: 2\r\n",
         {"A: 1\r\n\r\nFrom a\r\n", "B: 2\r\n"}},
        {"empty file", "", {}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is used for every case; writeAll replaces its old content.
        const QString path = dir.filePath(QStringLiteral("box"));
        writeAll(path, c.mbox);
        EXPECT_EQ(split(path), c.messages);
    }
}

TEST(MboxReader, LongLinesAreReadInPiecesAndKeptWhole) {
    QTemporaryDir dir;
    // The "From " here stands after 300000 other characters of the same line. A reader that takes
    // a long line in pieces must remember that a later piece does not start a line, or it could
    // split the message here.
    const QByteArray longLine = QByteArray(300000, 'x') + "From not a separator\n";
    const QString path = dir.filePath(QStringLiteral("box"));
    writeAll(path, "From x\nA: 1\n\n" + longLine + "\nFrom y\nB: 2\n");
    const auto messages = split(path);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "A: 1\n\n" + longLine);
}

TEST(ImportSources, ThunderbirdFolderSkipsIndexFilesAndFindsMailboxesInSubfolders) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Local Folders"));
    writeAll(root + "/Inbox", "From - Mon Jan 1 00:00:00 2024\nX-Mozilla-Status: 0001\n\nb\n");
    writeAll(root + "/Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->");
    writeAll(root + "/Trash", "");
    writeAll(root + "/Inbox.sbd/Work", "From - Mon Jan 1 00:00:00 2024\nA: 1\n\nb\n");
    writeAll(root + "/msgFilterRules.dat", "version=\"9\"");
    writeAll(root + "/notes.txt", "not a mail");
    const auto sources = collectImportSources({root});
    // The index files, the rules file and the empty mailbox give no entry at all, while the text
    // file gives a skipped one. The files of a folder come before those of its subfolders, so Work
    // is last.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].kind, SourceKind::Mbox);
    EXPECT_TRUE(sources[0].path.endsWith("/Inbox"));
    EXPECT_EQ(sources[1].kind, SourceKind::Skipped);
    EXPECT_TRUE(sources[1].path.endsWith("/notes.txt"));
    EXPECT_EQ(sources[1].reason, kNotMail);
    // False because the walk found this file; it is true for a path the caller gave, as in the
    // test of the named FIFO.
    EXPECT_FALSE(sources[1].named);
    EXPECT_EQ(sources[2].kind, SourceKind::Mbox);
    EXPECT_TRUE(sources[2].path.endsWith("/Inbox.sbd/Work"));
}

TEST(ImportSources, MaildirPlusPlusSubfoldersAreFoundAndStateFilesPassedOver) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Maildir"));
    writeAll(root + "/cur/1.M1:2,S", "A: 1\n\nb\n");
    writeAll(root + "/new/2.M2", "A: 2\n\nb\n");
    // A file in tmp is a delivery not yet finished in the Maildir format, so it must not appear in
    // the list.
    writeAll(root + "/tmp/3.M3", "A: 3\n\nb\n");
    writeAll(root + "/dovecot-uidlist", "3 V1 N4\n");
    writeAll(root + "/.Sent/cur/4.M4:2,S", "A: 4\n\nb\n");
    writeAll(root + "/.Sent/maildirfolder", "");
    const auto sources = collectImportSources({root});
    QStringList found;
    for (const ImportSource& s : sources) {
        EXPECT_EQ(s.kind, SourceKind::MailFile) << s.path.toStdString();
        EXPECT_TRUE(s.maildir);
        found << QDir(root).relativeFilePath(s.path);
    }
    // This also fixes the order: cur, then new, then the subfolder. The subfolder is entered
    // although its name starts with a dot, and the two state files leave no entry.
    EXPECT_EQ(found, (QStringList{"cur/1.M1:2,S", "new/2.M2", ".Sent/cur/4.M4:2,S"}));
}

// A tree with every kind of entry a walk meets: two link loops, links out of the tree (a
// folder and a file), a dangling link, a second link to a file already read, a FIFO, a name
// that is no UTF-8, a Maildir file in a plain folder, a text file and a hidden file.
TEST(ImportSources, HostileTreeEndsAndListsEveryEntryPassedOverWithItsReason) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QByteArray mail = "Message-ID: <t@example.com>\nDate: Mon, 1 Jun 2020 10:00:00 +0900\n\nb\n";
    writeAll(root + "/a/one.eml", mail);
    writeAll(outside + "/o.eml", mail);
    writeAll(root + "/plain/1700000000.M1P1.host:2,S", mail);
    writeAll(root + "/notes.txt", "not a mail");
    writeAll(root + "/.hidden.eml", mail);
    writeAll(root + "/Inbox", "From x\n" + mail);
    // The POSIX calls below take file names as bytes, so the path is converted once here.
    const QByteArray r = QFile::encodeName(root);
    ASSERT_EQ(::symlink(".", (r + "/a/loop-self").constData()), 0);
    ASSERT_EQ(::symlink("..", (r + "/a/loop-up").constData()), 0);
    // A second way to a file already in the list. It must be reported as already read, so that the
    // same mail is not imported twice.
    ASSERT_EQ(::symlink("one.eml", (r + "/a/same").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), (r + "/outside").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/o.eml").constData(), (r + "/out-file").constData()), 0);
    ASSERT_EQ(::symlink("/nonexistent/x", (r + "/dangling").constData()), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The walk has
    // to recognise it by its type.
    ASSERT_EQ(::mkfifo((r + "/fifo").constData(), 0600), 0);
    {
        // The byte 0xFF never occurs in valid UTF-8, so this name can be made and opened only as
        // raw bytes.
        const QByteArray name = r + "/bad\xff.eml";
        FILE* f = std::fopen(name.constData(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(mail.constData(), 1, size_t(mail.size()), f);
        std::fclose(f);
    }

    const auto sources = collectImportSources({root});
    std::map<QString, QString> found; // relative path -> kind or reason
    for (const ImportSource& s : sources) {
        const QString rel = s.path.mid(root.size() + 1);
        // emplace reports false when the path is already in the map, so an entry listed twice
        // fails here instead of being hidden by the map.
        EXPECT_TRUE(found.emplace(rel, s.kind == SourceKind::Skipped ? s.reason
                                       : s.kind == SourceKind::Mbox  ? QStringLiteral("mbox")
                                                                     : QStringLiteral("mail"))
                        .second)
            << "listed twice: " << rel.toStdString();
    }
    // The whole result of the walk, so an extra entry fails as much as a missing one. The hidden
    // file is left out on purpose: it gives no entry. The byte that cannot be decoded appears as
    // the four characters \xff in the shown name.
    const std::map<QString, QString> expected = {
        {"a/one.eml", "mail"},
        {"a/same", kAlreadyRead},
        {"a/loop-self", kAlreadyRead},
        {"a/loop-up", kAlreadyRead},
        {"outside", kLinkOutside},
        {"out-file", kLinkOutside},
        {"dangling", kLinkDangling},
        {"fifo", kNotRegular},
        {"bad\\xff.eml", "mail"},
        {"plain/1700000000.M1P1.host:2,S", "mail"},
        {"notes.txt", kNotMail},
        {"Inbox", "mbox"},
    };
    EXPECT_EQ(found, expected);
    for (const ImportSource& s : sources) {
        if (s.path.endsWith(QStringLiteral("bad\\xff.eml"))) {
            EXPECT_TRUE(s.oddName);
            EXPECT_EQ(s.localPath, r + "/bad\xff.eml"); // the bytes, not the shown name
        }
        // The file lies in a plain folder, so its name alone must mark it as a Maildir file.
        if (s.path.endsWith(QStringLiteral(",S"))) EXPECT_TRUE(s.maildir);
    }
    ::unlink((r + "/bad\xff.eml").constData()); // Qt cannot remove a name it cannot decode
}

// A FIFO named by the user is refused at once instead of blocking the run on its first read.
TEST(ImportSources, NamedFifoIsRefusedWithoutReading) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Nothing ever writes to this pipe, so a collector that opened it for reading could hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto sources = collectImportSources({fifo});
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].kind, SourceKind::Skipped);
    EXPECT_TRUE(sources[0].named);
    EXPECT_EQ(sources[0].reason, kNotRegular);
}

// Root reads everything, so the unreadable folder can only be made for another user.
TEST(ImportSources, UnreadableFolderIsListedWithItsReason) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: every folder is readable";
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("tree/locked"));
    writeAll(locked + "/m.eml", "Message-ID: <u@x>\n\nb\n");
    // Takes all rights away, so the folder can be seen from its parent but not listed.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const auto sources = collectImportSources({dir.filePath(QStringLiteral("tree"))});
    // The rights come back before the first check. A failed ASSERT leaves the test at once, and
    // the temporary folder could then not be removed.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].kind, SourceKind::Skipped);
    // Only the start of the reason is compared; more text may follow it.
    EXPECT_TRUE(sources[0].reason.startsWith(kUnreadable)) << sources[0].reason.toStdString();
}

} // namespace
