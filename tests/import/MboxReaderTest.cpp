// Splitting mailboxes: what Python's mailbox module writes comes back byte for byte, with
// LF and CRLF line ends, and the separator rules on small hand-made mailboxes.
#include "core/import/MboxReader.h"
#include "ImportTestSupport.h"
#include "core/import/ImportSources.h"

#include <QBuffer>
#include <QTemporaryDir>

using namespace pv::import;
using namespace pv::import::test;

namespace {

// Checks how a mailbox file is cut into messages and which files a folder walk offers for import.
// For the reader, split() opens a mailbox and calls next() with a new buffer each time until it
// reports no further message, checking on the way that the numbers run up from 1; the tests
// compare the collected bytes exactly. For the walk, a folder tree is written and the list from
// collectImportSources() is compared in kind, path and order. Neither part needs a database.
std::vector<QByteArray> split(const QString& path) {
    std::vector<QByteArray> out;
    MboxReader reader;
    EXPECT_TRUE(reader.open(path).ok());
    for (;;) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        auto more = reader.next(buffer);
        EXPECT_TRUE(more.ok());
        // A failed read ends the loop as well, or the same error could repeat without end.
        if (!more.ok() || !more.value()) break;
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
        // ASSERT, because the loop below indexes the messages up to count.
        ASSERT_EQ(int(messages.size()), count);
        // The expected files are numbered from 1 and the vector from 0, so 1.eml belongs to index
        // 0.
        for (int n = 1; n <= count; ++n) {
            const QByteArray expected = readAll(
                dir.filePath(QStringLiteral("expected-%1/%2.eml").arg(QLatin1String(kind)).arg(n)));
            EXPECT_EQ(messages[size_t(n - 1)], expected) << "message " << n;
        }
        // The hand-made messages hold body lines that start with "From ".
        EXPECT_TRUE(messages[size_t(count - 2)].contains("\nFrom the start of a line"));
        EXPECT_FALSE(messages[size_t(count - 2)].contains(">From"));
    }
}

TEST(MboxReader, SeparatorAndEscapeRules) {
    // A separator is a "From " line after an empty line, and that empty line is dropped: of the
    // three empty lines after "b" two remain. The first separator needs none before it, as the
    // "junk" case shows. One > is removed where only > signs precede "From "; "> From c" has a
    // space between and stays.
    struct Case {
        const char* name;
        QByteArray mbox;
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
        // The same file serves every case; writing it again replaces the earlier content.
        const QString path = dir.filePath(QStringLiteral("box"));
        writeAll(path, c.mbox);
        EXPECT_EQ(split(path), c.messages);
    }
}

TEST(MboxReader, LongLinesAreReadInPiecesAndKeptWhole) {
    QTemporaryDir dir;
    // "From " stands 300,000 bytes into the line. A reader that took the start of a piece for the
    // start of a line could split the message there.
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
    // The index file, the empty Trash and msgFilterRules.dat give no entry at all, whereas
    // notes.txt is listed with a reason.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].kind, SourceKind::Mbox);
    EXPECT_TRUE(sources[0].path.endsWith("/Inbox"));
    EXPECT_EQ(sources[1].kind, SourceKind::Skipped);
    EXPECT_TRUE(sources[1].path.endsWith("/notes.txt"));
    EXPECT_EQ(sources[1].reason, kNotMail);
    // The file was met while walking the folder and was not passed in by itself.
    EXPECT_FALSE(sources[1].named);
    // The subfolder's mailbox comes after the files of the folder above it.
    EXPECT_EQ(sources[2].kind, SourceKind::Mbox);
    EXPECT_TRUE(sources[2].path.endsWith("/Inbox.sbd/Work"));
}

TEST(ImportSources, MaildirPlusPlusSubfoldersAreFoundAndStateFilesPassedOver) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Maildir"));
    writeAll(root + "/cur/1.M1:2,S", "A: 1\n\nb\n");
    writeAll(root + "/new/2.M2", "A: 2\n\nb\n");
    // In a Maildir, tmp holds messages still being delivered, so this one must not turn up in the
    // result.
    writeAll(root + "/tmp/3.M3", "A: 3\n\nb\n");
    writeAll(root + "/dovecot-uidlist", "3 V1 N4\n");
    // Maildir++ subfolders start with a dot, so a listing that leaves out hidden entries would
    // miss this message.
    writeAll(root + "/.Sent/cur/4.M4:2,S", "A: 4\n\nb\n");
    writeAll(root + "/.Sent/maildirfolder", "");
    const auto sources = collectImportSources({root});
    QStringList found;
    for (const ImportSource& s : sources) {
        EXPECT_EQ(s.kind, SourceKind::MailFile) << s.path.toStdString();
        EXPECT_TRUE(s.maildir);
        found << QDir(root).relativeFilePath(s.path);
    }
    // The inner parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(found, (QStringList{"cur/1.M1:2,S", "new/2.M2", ".Sent/cur/4.M4:2,S"}));
}

} // namespace
