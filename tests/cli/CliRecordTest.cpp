// postvault-cli record: one JSON object per file, settings from --ini, errors on stderr.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

CliRun runCli(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    static QTemporaryDir home;
    env.insert(QStringLiteral("POSTVAULT_USER_DATA_DIR"), home.filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("POSTVAULT_COMMON_DATA_DIR"),
               home.filePath(QStringLiteral("common")));
    env.insert(QStringLiteral("POSTVAULT_EXE_DIR"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PV_CLI_PATH), args);
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(CliRecord, PrintsTheRecordWithOwnAccountFromIni) {
    QTemporaryDir dir;
    const QString mail = dir.filePath(QStringLiteral("m.EML"));
    writeFile(
        mail,
        "Message-Id: <a@b>\r\nFrom: =?UTF-8?B?5bGx55Sw?= <y@example.jp>\r\n"
        "To: me@example.jp\r\nSubject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n"
        "Date: Tue, 5 Mar 2024 00:00:00 +0000\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n"
        "--q\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n本文\r\n--q\r\n"
        "Content-Type: application/octet-stream\r\n\r\nxx\r\n--q--\r\n");
    const QString ini = dir.filePath(QStringLiteral("p.ini"));
    writeFile(ini, "[Condition]\r\nMailAccount3=自分 <ME@example.jp>\r\n");
    const CliRun run = runCli({QStringLiteral("record"), mail, QStringLiteral("--ini"), ini});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(o.value(QStringLiteral("Message_ID")).toString(), QStringLiteral("<a@b>"));
    EXPECT_EQ(o.value(QStringLiteral("Sender_Name")).toString(), QStringLiteral("山田"));
    EXPECT_EQ(o.value(QStringLiteral("Recieve_Name")).toString(), QStringLiteral("自分"));
    EXPECT_EQ(o.value(QStringLiteral("Message_Subject")).toString(), QStringLiteral("テスト"));
    EXPECT_EQ(o.value(QStringLiteral("MailBody")).toString(), QStringLiteral("本文"));
    EXPECT_EQ(o.value(QStringLiteral("Message_ftype")).toString(), QStringLiteral("1"));
    EXPECT_EQ(o.value(QStringLiteral("Message_dtype")).toString(), QStringLiteral("1"));
    EXPECT_EQ(o.value(QStringLiteral("attachments")).toArray().first().toString(),
              QStringLiteral("ver.dat"));
}

TEST(CliRecord, NotAMailStillPrintsAnEmptyRecordButAMissingFileFails) {
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.bin"));
    writeFile(junk, QByteArray("\x00\x01\x02 not a mail", 15));
    const CliRun run = runCli({QStringLiteral("record"), junk});
    ASSERT_EQ(run.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(o.value(QStringLiteral("Message_ID")).toString(), QString());
    EXPECT_EQ(o.value(QStringLiteral("Message_ftype")).toString(), QStringLiteral("0"));

    const CliRun missing =
        runCli({QStringLiteral("record"), dir.filePath(QStringLiteral("none.eml"))});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(missing.out, QByteArray());
    EXPECT_EQ(missing.err.count('\n'), 1);
}
