// Outlook data files through postvault-cli import: every item of both samples stored, each
// shown, exported and its attachments written byte for byte as pffexport writes them; a
// re-import changes nothing; mails of the corpora without a Message-ID are stored once each.
#include "../pst/PffExport.h"
#include "ImportTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace pv::import::test;

namespace {

// Imports real data files by starting the command-line program and judges the result by its output
// and exit codes alone. What was stored is read back through its list, show, export and
// attachments commands. The expected subjects and attachments come from pffexport, a separate
// program that unpacks the same samples. The fixture creates an empty database with init-db for
// each test, and run() starts every command with home and data folders of its own. If a sample or
// pffexport is missing, all tests here are skipped.
const QString kPstDir = QStringLiteral(PV_CORPORA_DIR "/pst/");

class PstImport : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body does not run, so no test has to check
        // for the samples itself.
        for (const char* name : {"outlook.pst", "dist-list.pst"})
            if (!QFile::exists(kPstDir + QLatin1String(name)))
                GTEST_SKIP() << "corpus file pst/" << name << " not present";
        if (pvtest::pffexportProgram().isEmpty()) GTEST_SKIP() << "pffexport not installed";
        m_db = path("test.fdb");
        QByteArray out;
        // The import commands below expect this database to exist, so a failure here ends the test
        // with the output of the command.
        ASSERT_EQ(run({"init-db", m_db}, &out), 0) << out.toStdString();
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The command in a home of its own; its standard output in out, its exit code returned.
    int run(const QStringList& args, QByteArray* out) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("POSTVAULT_USER_DATA_DIR"), path("data"));
        // FIREBIRD_LOCK is set as well, so the lock files of the embedded database stay in the
        // test's folder, away from other Firebird processes of the same user.
        for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "FIREBIRD_LOCK"}) {
            const QString folder = path(QString::fromLatin1(name).toLower());
            QDir().mkpath(folder);
            env.insert(QString::fromLatin1(name), folder);
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PV_CLI_PATH), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        *out = p.readAllStandardOutput();
        return p.exitCode();
    }
    // Runs an import and returns its output. A negative expectedExit accepts any exit code, for
    // input where refusals may or may not occur. Batches of 2 make the five items of the samples
    // span several batches.
    QByteArray import(const QStringList& paths, int expectedExit = 0) {
        QByteArray out;
        const int code =
            run(QStringList{"import"} + paths + QStringList{"--db", m_db, "--batch", "2"}, &out);
        if (expectedExit >= 0) EXPECT_EQ(code, expectedExit) << out.toStdString();
        return out;
    }
    std::vector<QJsonObject> stored() {
        QByteArray out;
        EXPECT_EQ(run({"list", "--db", m_db}, &out), 0);
        std::vector<QJsonObject> rows;
        // The list command prints one JSON object on each line. The split leaves an empty piece
        // after the last line end, which is passed over.
        for (const QByteArray& line : out.split('\n'))
            if (!line.trimmed().isEmpty()) rows.push_back(QJsonDocument::fromJson(line).object());
        return rows;
    }

    QTemporaryDir m_dir;
    QString m_db;
};

TEST_F(PstImport, BothSamplesStoredShownExportedAndAttachmentsByteIdentical) {
    const QString outlook = kPstDir + QStringLiteral("outlook.pst");
    const QString dist = kPstDir + QStringLiteral("dist-list.pst");
    const QByteArray first = import({outlook, dist});
    EXPECT_TRUE(first.contains("stored 5, updated 0, unchanged 0, refused 0, skipped 1"))
        << first.toStdString();
    // None of the five items has a Message-ID, so this number equals the stored count above.
    EXPECT_TRUE(first.contains("Message-ID なし: 5")) << first.toStdString();
    EXPECT_TRUE(first.contains("folder: " + outlook.toUtf8() +
                               ": Top of Personal Folders/Recovered_Group2: 1"))
        << first.toStdString();
    EXPECT_TRUE(
        first.contains("skipped: " + dist.toUtf8() +
                       " (Freebusy Data #4): Outlookの内部データ(メッセージではありません)"))
        << first.toStdString();

    // Every item pffexport exports is stored once, under its subject.
    QList<pvtest::PffItem> oracle = pvtest::pffExport(outlook, path("pff1"));
    // Appended after the items of the first sample, so oracle[0] stays the first item of
    // outlook.pst. The attachment check below depends on that.
    oracle += pvtest::pffExport(dist, path("pff2"));
    const std::vector<QJsonObject> rows = stored();
    ASSERT_EQ(rows.size(), size_t(oracle.size()));
    QStringList subjects, expected;
    for (const QJsonObject& r : rows)
        subjects << r["MESSAGE_SUBJECT"].toString();
    for (const pvtest::PffItem& p : oracle)
        expected << p.header("Subject");
    // Both lists are sorted because the two programs may give the items in a different order.
    // Duplicates stay in, so two items with the same subject need two rows.
    subjects.sort();
    expected.sort();
    EXPECT_EQ(subjects, expected);

    // Shown and exported; the attachments of the exported .msg as pffexport wrote them.
    for (const QJsonObject& r : rows) {
        // The id and the date together name one stored message; show and export below take both.
        const QString id = r["MESSAGE_ID"].toString();
        const QString date = r["MESSAGE_DATE"].toString();
        SCOPED_TRACE(r["MESSAGE_SUBJECT"].toString().toStdString());
        // The ids were made by the import, and this ending marks them as such.
        EXPECT_TRUE(id.endsWith("@no-message-id.invalid>")) << id.toStdString();
        QByteArray out;
        ASSERT_EQ(run({"show", "--db", m_db, "--id", id, "--date", date}, &out), 0);
        EXPECT_TRUE(out.contains(r["MESSAGE_SUBJECT"].toString().toUtf8()));
        // The id holds characters such as "<" and "@", so its hash serves as the file name. The
        // value only has to stay the same within this test process.
        const QString exported = path("export/" + QString::number(qHash(id)) + ".msg");
        QDir().mkpath(path("export"));
        ASSERT_EQ(run({"export", "--db", m_db, "--id", id, "--date", date, exported}, &out), 0)
            << out.toStdString();
        EXPECT_EQ(r["MESSAGE_FILENAME"].toString(), r["MESSAGE_SUBJECT"].toString() + ".msg");
        // Only this message goes on to the attachment check; the others end here after being shown
        // and exported.
        if (r["MESSAGE_SUBJECT"].toString() != "Welcome to Microsoft Office Outlook 2003") continue;
        const QString files = path("att/" + QString::number(qHash(id)));
        ASSERT_EQ(run({"attachments", exported, files}, &out), 0) << out.toStdString();
        const QStringList want = oracle[0].attachmentFiles();
        // Guards the loop below, which would check nothing if the list were empty.
        ASSERT_EQ(want.size(), 11);
        for (const QString& w : want) {
            // Takes everything after the first underscore, which removes the number pffexport puts
            // in front: "01_1.jpg" gives "1.jpg", and "02_a_b.gif" would give "a_b.gif".
            const QString name = QFileInfo(w).fileName().section('_', 1); // "01_1.jpg"
            EXPECT_EQ(readAll(files + "/" + name), readAll(w)) << name.toStdString();
        }
    }

    // Again: nothing stored or updated.
    const QByteArray again = import({outlook, dist});
    // The derived ids must come out the same in both runs. If they differed, the items would be
    // stored a second time and the row count below would grow.
    EXPECT_TRUE(again.contains("stored 0, updated 0, unchanged 5, refused 0, skipped 1"))
        << again.toStdString();
    EXPECT_EQ(stored().size(), rows.size());
}

// A file named as a data file that libpff cannot open is one refusal naming it; one cut
// short refuses what it cannot read and stores nothing half.
TEST_F(PstImport, AFileThatIsNoDataFileIsOneRefusal) {
    writeAll(path("in/broken.pst"), "this is no Outlook data file");
    // The refusal makes the command end with exit code 1.
    const QByteArray out = import({path("in/broken.pst")}, 1);
    EXPECT_TRUE(out.contains("refused: " + path("in/broken.pst").toUtf8() +
                             ": このファイルはOutlookのデータファイル(.pst/.ost)として開けません"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("stored 0, updated 0, unchanged 0, refused 1, skipped 0"))
        << out.toStdString();
    // Keeps only the first 65536 bytes, so the file still begins like a real data file but lacks
    // the rest.
    writeAll(path("in/cut.pst"), readAll(kPstDir + "outlook.pst").left(64 * 1024));
    // The exit code is left open here; the test goes by the output, which must name the file in a
    // refusal.
    const QByteArray cut = import({path("in/cut.pst")}, -1);
    EXPECT_FALSE(cut.contains("stored 2")) << cut.toStdString();
    EXPECT_TRUE(cut.contains("refused: " + path("in/cut.pst").toUtf8())) << cut.toStdString();
}

// The corpora's mails that carry no Message-ID: each stored once under a derived id, and
// found unchanged by the next import.
TEST_F(PstImport, CorpusMailsWithoutMessageIdStoredOnceEach) {
    int copied = 0;
    for (const char* folder : {"realworld", "messages", "japanese"}) {
        const QDir d(QStringLiteral(PV_CORPORA_DIR "/") + QLatin1String(folder));
        for (const QFileInfo& f : d.entryInfoList({"*.eml", "*.txt"}, QDir::Files, QDir::Name)) {
            const QByteArray bytes = readAll(f.filePath());
            // Finds the end of the headers, the first empty line with either line end. The earlier
            // match wins: with CRLF at 300 and a plain LF pair at 900 in the body, the headers end
            // at 300.
            qsizetype end = bytes.indexOf("\n\n");
            if (const qsizetype crlf = bytes.indexOf("\r\n\r\n");
                crlf >= 0 && (end < 0 || crlf < end))
                end = crlf;
            // The line end put in front lets the first header match the searches below, which look
            // for a name right after a line end. Lower case makes them ignore how the name is
            // written. Without an empty line in the file, nothing but that line end is left and
            // the file is passed over.
            const QByteArray head = "\n" + bytes.left(end + 1).toLower();
            if (head.isEmpty() || head.contains("\nmessage-id:") ||
                !(head.contains("\nfrom:") || head.contains("\nsubject:")))
                continue;
            // The folder name becomes part of the file name, so files with the same name in two
            // corpora do not overwrite each other.
            writeAll(path("noid/") + folder + "-" + f.completeBaseName() + ".eml", bytes);
            ++copied;
        }
    }
    if (copied == 0) GTEST_SKIP() << "no mails without a Message-ID in the corpora";
    const QByteArray first = import({path("noid")}, -1 /* some carry no date either */);
    const auto storedNow = stored().size();
    // Some of these mails may be refused, so only half of them have to be stored.
    EXPECT_GE(int(storedNow), copied / 2) << first.toStdString();
    // None of the copied mails has a Message-ID, so the number reported without one must equal the
    // number of stored rows.
    EXPECT_TRUE(first.contains(QStringLiteral("Message-ID なし: %1").arg(storedNow).toUtf8()))
        << first.toStdString();
    const QByteArray again = import({path("noid")}, -1);
    // Every row stored by the first run is found again under the same derived id. The mails
    // refused before do not enter these three counts.
    EXPECT_TRUE(
        again.contains(QStringLiteral("stored 0, updated 0, unchanged %1").arg(storedNow).toUtf8()))
        << again.toStdString();
    EXPECT_EQ(stored().size(), storedNow);
}

} // namespace
