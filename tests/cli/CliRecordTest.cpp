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

// What one finished run left behind. The two streams are kept apart because the tests check that
// errors leave stdout empty.
struct CliRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and collects its output, waiting at most 60 seconds. The system
// environment is kept and only the three POSTVAULT folders are replaced, so a run does not use the
// settings or data of the user's own installation. The temporary home is static: it is made on the
// first call and shared by later runs, so files a run leaves there are seen by the next.
CliRun runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    static QTemporaryDir home;
    env.insert(QStringLiteral("POSTVAULT_USER_DATA_DIR"), home.filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("POSTVAULT_COMMON_DATA_DIR"),
               home.filePath(QStringLiteral("common")));
    env.insert(QStringLiteral("POSTVAULT_EXE_DIR"), home.path());
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The path of the built program is set by the build through PV_CLI_PATH.
CliRun runCli(const QStringList& args) {
    return runProgram(QStringLiteral(PV_CLI_PATH), args);
}

// The data is flushed when f is destroyed on return, which has to happen before the program is
// started on the file. Parent folders are not created, so the path must lie in an existing one.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(CliRecord, PrintsTheRecordWithOwnAccountFromIni) {
    QTemporaryDir dir;
    const QString mail = dir.filePath(QStringLiteral("m.EML"));
    // Each part of this mail feeds a check below. The sender is in UTF-8 and the subject in
    // ISO-2022-JP, both as base64 encoded words. The To address has no display name, and the
    // second part has no file name, so the expected ver.dat is a name the program supplies.
    writeFile(
        mail,
        "Message-Id: <a@b>\r\nFrom: =?UTF-8?B?5bGx55Sw?= <y@example.jp>\r\n"
        "To: me@example.jp\r\nSubject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n"
        "Date: Tue, 5 Mar 2024 00:00:00 +0000\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n"
        "--q\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n本文\r\n--q\r\n"
        "Content-Type: application/octet-stream\r\n\r\nxx\r\n--q--\r\n");
    const QString ini = dir.filePath(QStringLiteral("p.ini"));
    // The address differs from the To header in case, ME against me, so the expected name 自分 is
    // found only if addresses are matched without regard to case.
    writeFile(ini, "[Condition]\r\nMailAccount3=自分 <ME@example.jp>\r\n");
    const CliRun run = runCli({QStringLiteral("record"), mail, QStringLiteral("--ini"), ini});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Output that is not exactly one JSON document parses to an empty object, and the checks below
    // then fail on empty strings.
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(o.value(QStringLiteral("Message_ID")).toString(), QStringLiteral("<a@b>"));
    EXPECT_EQ(o.value(QStringLiteral("Sender_Name")).toString(), QStringLiteral("山田"));
    EXPECT_EQ(o.value(QStringLiteral("Recieve_Name")).toString(), QStringLiteral("自分"));
    EXPECT_EQ(o.value(QStringLiteral("Message_Subject")).toString(), QStringLiteral("テスト"));
    // The line break before the boundary belongs to the boundary, so the body is expected without
    // one at its end.
    EXPECT_EQ(o.value(QStringLiteral("MailBody")).toString(), QStringLiteral("本文"));
    EXPECT_EQ(o.value(QStringLiteral("Message_ftype")).toString(), QStringLiteral("1"));
    EXPECT_EQ(o.value(QStringLiteral("Message_dtype")).toString(), QStringLiteral("1"));
    EXPECT_EQ(o.value(QStringLiteral("attachments")).toArray().first().toString(),
              QStringLiteral("ver.dat"));
}

// A file that cannot be read as a mail fails with one line on stderr and nothing on stdout,
// for .eml and .msg alike; never an empty record with exit code 0.
TEST(CliRecord, FilesThatAreNoMailFail) {
    QTemporaryDir dir;
    QByteArray binary;
    // Fixed bytes that look random: 7919 is odd, so the low byte takes all 256 values once in
    // every 256 steps, and 4096 steps give each value 16 times. The sequence starts 0, 239, 222
    // and is the same on every run.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xFF));
    struct Row {
        const char* name;
        const char* file; // written unless bytes is null
        QByteArray bytes;
        const char* stderrText; // the line, after "postvault-cli record: "
    };
    // The expected text follows the file's suffix: text.msg begins with a mail header and still
    // gets the Outlook message. The part before the colon tells apart a path that is not there, a
    // file of the wrong kind and a damaged one.
    const Row rows[] = {
        {"missing file", "none.eml", QByteArray(), "not found: ファイルがありません: "},
        {"directory", "folder.eml", QByteArray(), "not a mail file: ファイルではありません"},
        {"empty .eml", "empty.eml", QByteArray(""),
         "not a mail file: メールファイルではありません"},
        {"binary .eml", "bin.eml", binary, "not a mail file: メールファイルではありません"},
        {"text without headers", "note.txt", "Dear all,\r\nsee you.\r\n",
         "not a mail file: メールファイルではありません"},
        {"empty .msg", "empty.msg", QByteArray(""),
         "not a mail file: このファイルはOutlookのメッセージとして読めません"},
        {"text named .msg", "text.msg", "From: a@b\r\n\r\nx",
         "not a mail file: このファイルはOutlookのメッセージとして読めません"},
        {"damaged .msg", "damaged.msg",
         QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0'),
         "unreadable: このファイルはOutlookのメッセージとして読めません"},
    };
    for (const Row& row : rows) {
        // Names the row in any failure, including one raised inside writeFile.
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.file));
        // The name is wrapped in a QByteArray so that the text is compared and not the pointers. A
        // row with null bytes that is not the directory leaves its path missing, while an empty
        // array that is not null still creates a file of length zero.
        if (QByteArray(row.name) == "directory")
            ASSERT_TRUE(QDir().mkpath(path));
        else if (!row.bytes.isNull())
            writeFile(path, row.bytes);
        const CliRun run = runCli({QStringLiteral("record"), path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, QByteArray());
        // Exactly one newline means one complete line: a second line or a missing line end fails
        // here.
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
        EXPECT_TRUE(run.err.startsWith("postvault-cli record: " + QByteArray(row.stderrText)))
            << run.err.constData();
    }
}

// Every command refuses a command line that does not fit it with exit code 2, the reason and
// its usage line on stderr, and nothing on stdout.
TEST(CliUsage, CommandLinesThatDoNotFitAreUsageErrors) {
    QTemporaryDir dir;
    const QString mail = dir.filePath(QStringLiteral("m.eml"));
    // A readable mail, so a refusal in the rows below comes from the command line and not from the
    // file.
    writeFile(mail, "Message-Id: <a@b>\r\nSubject: s\r\n\r\nbody\r\n");
    // This path is only named in arguments. The last check of the test uses it to show that no
    // refused command created a database.
    const QString db = dir.filePath(QStringLiteral("never.fdb"));
    struct Row {
        const char* name;
        QStringList args;
        const char* reason; // the first stderr line holds it
        const char* usage;  // the second stderr line begins with it
    };
    // Most rows break one rule of one command and are otherwise complete, so the reason is not in
    // doubt. The number rows show different lower limits: --batch refuses 0 because it starts at
    // 1, while the text for --limit allows 0.
    const Row rows[] = {
        {"unknown option",
         {"record", mail, "--verbose"},
         "unknown option --verbose",
         "usage: postvault-cli record FILE"},
        {"single-dash option",
         {"record", "-x", mail},
         "unknown option -x",
         "usage: postvault-cli record FILE"},
        {"missing --ini file",
         {"record", mail, "--ini", dir.filePath("none.ini")},
         "--ini: no such file:",
         "usage: postvault-cli record FILE"},
        {"extra argument",
         {"record", mail, mail},
         "too many arguments:",
         "usage: postvault-cli record FILE"},
        {"no file", {"record"}, "missing FILE", "usage: postvault-cli record FILE"},
        {"option without value",
         {"record", mail, "--ini"},
         "--ini needs a value",
         "usage: postvault-cli record FILE"},
        {"batch not a number",
         {"store", "--db", db, "--batch", "ten", mail},
         "--batch needs a whole number of at least 1, not 'ten'",
         "usage: postvault-cli store"},
        {"batch zero",
         {"store", "--db", db, "--batch", "0", mail},
         "--batch needs a whole number of at least 1, not '0'",
         "usage: postvault-cli store"},
        {"store option twice",
         {"store", "--db", db, "--db", db, mail},
         "--db is given twice",
         "usage: postvault-cli store"},
        {"list extra argument",
         {"list", "--db", db, "more"},
         "too many arguments: more",
         "usage: postvault-cli list"},
        {"export bad date",
         {"export", "--db", db, "--id", "<a@b>", "--date", "yesterday", mail},
         "--date needs",
         "usage: postvault-cli export"},
        {"export without OUT",
         {"export", "--db", db, "--id", "<a@b>", "--date", "2024/01/02 03:04:05"},
         "missing OUT",
         "usage: postvault-cli export"},
        {"list limit not a number",
         {"list", "--db", db, "--limit", "x"},
         "--limit needs a whole number of at least 0, not 'x'",
         "usage: postvault-cli list"},
        {"show without --id",
         {"show", "--db", db, "--date", "2024/01/02 03:04:05"},
         "missing --id",
         "usage: postvault-cli show"},
        {"delete with a file",
         {"delete", "--db", db, "--id", "<a@b>", "--date", "2024/01/02 03:04:05", mail},
         "too many arguments:",
         "usage: postvault-cli delete"},
        {"export to OUT and --dir",
         {"export", "--db", db, "--id", "<a@b>", "--date", "2024/01/02 03:04:05", "--dir",
          dir.path(), mail},
         "give OUT or --dir, not both",
         "usage: postvault-cli export"},
        {"init-db two paths",
         {"init-db", db, db},
         "too many arguments:",
         "usage: postvault-cli init-db"},
        {"tnef one argument", {"tnef", mail}, "missing FILE DIR", "usage: postvault-cli tnef"},
        {"unknown command",
         {"frobnicate"},
         "unknown command frobnicate",
         "usage: postvault-cli COMMAND"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = runCli(row.args);
        EXPECT_EQ(run.exitCode, 2) << run.err.constData();
        EXPECT_EQ(run.out, QByteArray());
        // Trimming removes the final newline, which would otherwise add an empty third element to
        // the split. The reason and the usage line then give exactly two.
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        // Stops the test when the count is wrong, because lines[0] and lines[1] are read next.
        ASSERT_EQ(lines.size(), 2) << run.err.constData();
        EXPECT_TRUE(lines[0].contains(row.reason)) << lines[0].constData();
        EXPECT_TRUE(lines[1].startsWith(row.usage)) << lines[1].constData();
    }
    // Covers store and init-db among others: their arguments have to be checked before the
    // database is touched.
    EXPECT_FALSE(QFile::exists(db));
}

// Help that was asked for is a success and goes to stdout. A call without a command counts as a
// usage error, with code 2 and an empty stdout.
TEST(CliUsage, HelpListsEveryCommandAndTheExitCodes) {
    const CliRun help = runCli({QStringLiteral("help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : {"record FILE", "store [--db", "list [--db", "export [--db",
                                "show [--db", "delete [--db", "init-db [PATH]", "tnef FILE DIR"})
        EXPECT_TRUE(help.out.contains(command)) << command;
    EXPECT_TRUE(help.out.contains("exit codes: 0 done, 1 failed, 2 usage error"));
    const CliRun none = runCli({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, QByteArray());
}

// The program holds tnef itself; the other commands come from the module beside it, and a
// program without its module says so instead of calling the command unknown.
TEST(CliUsage, CommandsOutsideTheProgramNeedItsModule) {
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("postvault-cli"));
    // The copy sits in a new folder with nothing beside it, so no module can be found there.
    // QFile::copy carries the permissions over, which keeps the copy executable.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PV_CLI_PATH), alone));
    // The input does not exist on purpose: an I/O error from tnef itself shows that the command
    // ran without the module.
    const CliRun tnef = runProgram(alone, {QStringLiteral("tnef"), dir.filePath("none.dat"),
                                           dir.filePath(QStringLiteral("out"))});
    EXPECT_EQ(tnef.exitCode, 1);
    EXPECT_TRUE(tnef.err.startsWith("postvault-cli tnef: I/O error: ")) << tnef.err.constData();
    // The same copy cannot run list. Exit code 1 marks this as a failure, where a name the program
    // does not know would give 2.
    const CliRun list = runProgram(alone, {QStringLiteral("list")});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_TRUE(list.err.startsWith("postvault-cli: the commands module cannot be loaded: "))
        << list.err.constData();
    EXPECT_FALSE(list.err.contains("unknown command"));
}
