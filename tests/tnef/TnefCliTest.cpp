// postvault-cli tnef FILE DIR: lists the decoded files, or prints the decoder's error.
#include "TnefBuilder.h"
#include "TnefTestUtil.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::tnef::test;

namespace {

// The exit code starts at -1, a value none of the tests expects.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Puts the tnef subcommand before the arguments and waits up to 60 seconds. Both output channels
// are kept apart, since the tests check which of them a message goes to.
CliRun runCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(PV_CLI_PATH), QStringList{"tnef"} + args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The file is closed on return, so its bytes are on disk before the program is started. It lies
// beside the output folder, not in it, and so stays out of the listings.
QString writeStream(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath("winmail.dat");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(TnefCli, DecodesIntoANewFolderAndListsIt) {
    QTemporaryDir dir;
    StreamBuilder s;
    s.attribute(kMessage, kMapiProperties, PropertyList().string8(kPidBody, "text").value());
    s.renderData().attribute(kAttachment, kAttachData, "abc");
    s.attribute(kAttachment, kAttachmentProps,
                PropertyList().string8(kPidAttachFilename, "a.txt").value());
    // Neither out nor out/sub exists yet, so the program has to make both levels.
    const QString out = dir.filePath("out/sub");
    const CliRun r = runCli({writeStream(dir, s.bytes()), out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Body.txt\na.txt\n"));
    EXPECT_EQ(filesIn(out), (QStringList{"Body.txt", "a.txt"}));
}

// Exit code 1 stands for a stream that cannot be decoded or a file that cannot be read, 2 for
// wrong arguments.
TEST(TnefCli, ErrorGoesToStandardErrorAndFilesStay) {
    QTemporaryDir dir;
    StreamBuilder s;
    s.attribute(kMessage, kMapiProperties,
                PropertyList().string8(kPidBody, "text").longValue(kPidBodyHtml, 1).value());
    const QString out = dir.filePath("out");
    const CliRun r = runCli({writeStream(dir, s.bytes()), out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(
        r.err.trimmed(),
        QStringLiteral("postvault-cli tnef: unreadable: Invalid tnef format for the message body"));
    // The text body comes before the faulty property, so it was already written.
    EXPECT_EQ(filesIn(out), QStringList{"Body.txt"});

    const CliRun missing = runCli({dir.filePath("nope.dat"), out});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("postvault-cli tnef: I/O error: ")))
        << missing.err.toStdString();

    // The argument count is checked before the input: the file is absent here too, yet the usage
    // text appears.
    const CliRun extra = runCli({dir.filePath("nope.dat"), out, QStringLiteral("more")});
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_TRUE(extra.err.contains(QStringLiteral("usage: postvault-cli tnef FILE DIR")));
}

} // namespace
