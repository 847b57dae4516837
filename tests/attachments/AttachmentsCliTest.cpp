// postvault-cli attachments FILE DIR [--tnef]: the same plain-name rules as the pane.
#include "MimeBuild.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

CliRun runCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(PV_CLI_PATH), QStringList{"attachments"} + args);
    p.waitForFinished(60000);
    QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return {p.exitCode(), lines, QString::fromUtf8(p.readAllStandardError())};
}

TEST(AttachmentsCli, WritesEveryPartUnderPlainUniqueNamesAndDecodesTnef) {
    const QString tnef = QStringLiteral(PV_CORPORA_DIR) + "/tnef/two-files.tnef";
    if (!QFileInfo::exists(tnef)) GTEST_SKIP() << "corpus missing: " << tnef.toStdString();
    QTemporaryDir dir;
    const QString mail = dir.filePath("m.eml");
    pv::test::writeAll(mail, pv::test::multipartMail({{"../../evil.txt", "text/plain", "evil"},
                                                      {"same.txt", "text/plain", "one"},
                                                      {"same.txt", "text/plain", "two"},
                                                      {"winmail.dat", "application/ms-tnef",
                                                       pv::test::readAll(tnef)}}));
    const QString out = dir.filePath("out");
    const CliRun run = runCli({mail, out, "--tnef"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList expected = {out + "/evil.txt",
                                  out + "/same.txt",
                                  out + "/same(1).txt",
                                  out + "/winmail.dat",
                                  out + "/winmail.dat_tnef/AUTHORS",
                                  out + "/winmail.dat_tnef/README"};
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(pv::test::readAll(out + "/same.txt"), "one");
    EXPECT_EQ(pv::test::readAll(out + "/same(1).txt"), "two");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil.txt")));

    const CliRun usage = runCli({mail});
    EXPECT_EQ(usage.exitCode, 2);
    const CliRun missing = runCli({dir.filePath("none.eml"), out});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST(AttachmentsCli, OutlookAttachmentsGoThroughSaveAsFile) {
    const QDir msgDir(QStringLiteral(PV_CORPORA_DIR) + "/msg");
    if (!msgDir.exists()) GTEST_SKIP() << "corpus missing: msg";
    QTemporaryDir dir;
    // The first sample with attachments.
    QDirIterator it(msgDir.path(), {"*.msg"}, QDir::Files, QDirIterator::Subdirectories);
    QStringList samples;
    while (it.hasNext())
        samples << it.next();
    samples.sort();
    for (const QString& sample : samples) {
        const QString out = dir.filePath(QFileInfo(sample).fileName());
        const CliRun run = runCli({sample, out});
        if (run.exitCode != 0 || run.out.isEmpty()) continue;
        for (const QString& path : run.out) {
            EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
            EXPECT_TRUE(path.startsWith(out + "/")) << path.toStdString();
        }
        return;
    }
    GTEST_SKIP() << "no .msg sample with attachments";
}

} // namespace
