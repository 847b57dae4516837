/*
 * Checks the switch between one user's own settings and the common ones on a folder tree in a
 * temporary directory. Folders lays out the paths and the delivered files, and FirstStartFolders
 * adds a per-user folder with a real database of two messages. Asker and SwitchRun supply the
 * answer and the hooks and record what was asked and whether the data folder was released. Each
 * test runs a switch, then compares the result it returns with the files on disk; toward the
 * common settings, the messages must still be readable afterwards.
 */
#include "core/settings/SettingsSwitch.h"
#include "../store/StoreTestSupport.h"
#include "core/store/Connection.h"
#include "core/store/MessageStore.h"
#include "core/store/Schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::settings;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folders are made first, so a test can create a whole folder just by writing a file
// into it. ASSERT_TRUE needs a void function and leaves only this helper, not the calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// At the start only bin/Config exists. The per-user and common folders are just names until a test
// writes into them, and the switch acts on which of them exist. The temporary directory removes
// the whole tree when the object goes.
struct Folders {
    QTemporaryDir dir;
    DataLocations loc;
    Folders() {
        loc.perUserFolder = dir.filePath(QStringLiteral("home/Kirvane/PostvaultDB"));
        loc.commonFolder = dir.filePath(QStringLiteral("var/Kirvane/PostvaultDB"));
        loc.exeFolder = dir.filePath(QStringLiteral("bin"));
        loc.exeName = QStringLiteral("postvault");
        // The contents are plain markers: "delivered" found in a target folder tells which source
        // it was copied from.
        writeAll(dir.filePath(QStringLiteral("bin/Config/postvault.ini")), "delivered");
        writeAll(dir.filePath(QStringLiteral("bin/Config/$MSK_List.Txt")), "mask");
    }
    QString user(const char* name) const { return loc.perUserFolder + u'/' + QLatin1String(name); }
    QString common(const char* name) const { return loc.commonFolder + u'/' + QLatin1String(name); }
};

// Answers with a fixed answer and records the questions.
struct Asker {
    Answer answer;
    QList<Question> asked;
    // The function holds a pointer to this object, so the Asker must stay alive and in place as
    // long as the function is in use.
    AskFunction fn() {
        return [this](const Question& q) {
            asked << q;
            return answer;
        };
    }
};

} // namespace

// Yes copies the common files, No starts from the delivered ones in bin/Config, and Cancel leaves
// everything as it was.
TEST(SettingsSwitch, ToIndividualWithEachAnswer) {
    for (const Answer answer : {Answer::Yes, Answer::No, Answer::Cancel}) {
        Folders f;
        writeAll(f.common("postvault.ini"), "common");
        writeAll(f.common("$RNK_Name.Txt"), "rnk");
        writeAll(f.common("mail_dat/skip.eml"), "sub");
        EXPECT_EQ(switchButtonCaption(f.loc), kSwitchToIndividualCaption);
        Asker asker{answer, {}};
        const SwitchResult r = switchToIndividual(f.loc, f.loc.commonFolder, asker.fn());
        // Exactly one question, asserted because the next lines read element 0. Its default is No.
        ASSERT_EQ(asker.asked.size(), 1);
        EXPECT_EQ(asker.asked[0].text, kCopyFromCommonQuestion);
        EXPECT_FALSE(asker.asked[0].defaultYes);
        if (answer == Answer::Cancel) {
            EXPECT_FALSE(r.dataFolderChanged);
            EXPECT_EQ(r.dataFolder, f.loc.commonFolder);
            // A cancelled switch must not even leave an empty per-user folder, since its mere
            // existence would change the folder chosen at the next start.
            EXPECT_FALSE(QFileInfo::exists(f.loc.perUserFolder));
            continue;
        }
        EXPECT_TRUE(r.dataFolderChanged);
        EXPECT_EQ(r.dataFolder, f.loc.perUserFolder);
        EXPECT_TRUE(r.errors.isEmpty());
        EXPECT_EQ(switchButtonCaption(f.loc), kSwitchToCommonCaption);
        EXPECT_FALSE(QFileInfo::exists(f.user("mail_dat"))); // flat copy
        if (answer == Answer::Yes) {
            EXPECT_EQ(readAll(f.user("postvault.ini")), "common");
            EXPECT_EQ(readAll(f.user("$RNK_Name.Txt")), "rnk");
        } else {
            EXPECT_EQ(readAll(f.user("postvault.ini")), "delivered");
            EXPECT_EQ(readAll(f.user("$MSK_List.Txt")), "mask");
            // Only the common folder has this file, so its absence proves that nothing was taken
            // from there.
            EXPECT_FALSE(QFileInfo::exists(f.user("$RNK_Name.Txt")));
        }
    }
}

TEST(SettingsSwitch, ToIndividualWithoutCommonFolderNeverReplaces) {
    Folders f;
    writeAll(f.user("postvault.ini"), "mine");
    // With no common folder there is nothing to ask, so the prepared Yes is never used. The
    // delivered files fill gaps only: postvault.ini keeps "mine", while the missing $MSK_List.Txt
    // is added.
    Asker asker{Answer::Yes, {}};
    const SwitchResult r = switchToIndividual(f.loc, f.loc.configFolder(), asker.fn());
    EXPECT_TRUE(asker.asked.isEmpty());
    EXPECT_EQ(r.dataFolder, f.loc.perUserFolder);
    EXPECT_EQ(readAll(f.user("postvault.ini")), "mine");
    EXPECT_EQ(readAll(f.user("$MSK_List.Txt")), "mask");

    // Nothing to copy from at all: the new, empty per-user folder still becomes the data
    // folder, so this run's settings are saved where the next start will look.
    Folders g;
    QDir(g.loc.configFolder()).removeRecursively();
    const SwitchResult empty = switchToIndividual(g.loc, g.loc.configFolder(), asker.fn());
    EXPECT_TRUE(empty.dataFolderChanged);
    EXPECT_EQ(empty.dataFolder, g.loc.perUserFolder);
    EXPECT_TRUE(QFileInfo(g.loc.perUserFolder).isDir());
}

// A first start's per-user folder: settings, side files, the program's scratch, and the
// default database holding two messages.
struct FirstStartFolders : Folders {
    QString db;
    // The scratch entries mail_dat, postvault.WebView2 and Semafore do not stop a switch to the
    // common settings, unlike the "letters" folder a later test adds. EXPECT is used throughout
    // because ASSERT cannot return from a constructor.
    FirstStartFolders() {
        writeAll(user("postvault.ini"), "mine");
        writeAll(user("$RNK_Name.Txt"), "rnk mine");
        writeAll(user("mail_dat/work.eml"), "work");
        writeAll(user("postvault.WebView2/EBWebView/Cookies"), "web");
        writeAll(user("Semafore"), "");
        db = user("Postvault.fdb");
        EXPECT_TRUE(pv::store::createDatabaseFile(db).ok());
        pv::store::ConnectionParams p;
        p.path = db;
        // The connection is declared before the transaction and the writer, so it outlives both.
        // All three are gone when the constructor ends, before a test moves or renames the
        // database file.
        pv::store::Connection conn(p);
        auto tx = conn.begin();
        EXPECT_TRUE(tx.ok());
        // The EXPECT above does not stop, so this return keeps the code below from using a
        // transaction that never began.
        if (!tx) return;
        pv::store::MessageWriter w(tx.value());
        const QString mails = dir.filePath(QStringLiteral("mails"));
        QDir().mkpath(mails);
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(
                w.write(pv::store::test::makeRecord(mails, QStringLiteral("<m%1@x>").arg(i),
                                                    QStringLiteral("2024/01/01 10:00:0%1").arg(i),
                                                    QStringLiteral("m%1.eml").arg(i)))
                    .ok());
        // Without the commit the rows would not be stored, and the tests' count of two would fail.
        EXPECT_TRUE(tx->commit().ok());
    }
};

// The stored messages of the database at path, or -1 when it does not open.
qint64 storedMessages(const QString& path) {
    // The file is checked before connecting, so a missing database gives -1, distinct from 0 for
    // one that opens but holds no messages.
    if (!QFileInfo(path).isFile()) return -1;
    pv::store::ConnectionParams p;
    p.path = path;
    pv::store::Connection conn(p);
    if (!conn.open()) return -1;
    return pv::store::test::countRows(conn, QStringLiteral("Message_IdxTbl"));
}

// The hooks point back into this object, so it has to outlive the switch call. databaseUsable
// demands both messages, so a database that opens but is empty would not pass as the moved one.
struct SwitchRun {
    Asker asker;
    bool released = false;
    SwitchHooks hooks() {
        SwitchHooks h;
        h.ask = asker.fn();
        h.releaseDataFolder = [this] { released = true; };
        h.databaseUsable = [](const QString& path) { return storedMessages(path) == 2; };
        return h;
    }
};

// Four runs: each answer with a common folder present, and one without it, where the target is the
// config folder beside the executable.
TEST(SettingsSwitch, ToCommonKeepsTheDatabaseAfterEveryAnswer) {
    struct Case {
        const char* name;
        bool commonExists;
        Answer answer;
    } cases[] = {
        {"Yes", true, Answer::Yes},
        {"No", true, Answer::No},
        {"Cancel", true, Answer::Cancel},
        {"no common folder", false, Answer::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirstStartFolders f;
        ASSERT_EQ(storedMessages(f.db), 2);
        if (c.commonExists) writeAll(f.common("postvault.ini"), "old common");
        // The flag goes in as true and may come back changed: No turns it off, the other answers
        // leave it on.
        bool flag = true;
        SwitchRun run{{c.answer, {}}};
        const SwitchResult r = switchToCommon(f.loc, f.loc.perUserFolder, f.db, flag, run.hooks());
        EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
        // Whatever the answer, DBPath names a database that opens with its messages.
        EXPECT_EQ(storedMessages(r.databasePath), 2);
        if (c.answer == Answer::Cancel) {
            // Cancel has to take effect before the data folder is released, so the running program
            // can go on with its open database.
            EXPECT_FALSE(run.released);
            EXPECT_FALSE(r.restartRequired);
            EXPECT_EQ(r.databasePath, f.db);
            EXPECT_EQ(readAll(f.user("postvault.ini")), "mine");
            EXPECT_TRUE(flag);
            continue;
        }
        // The config folder already exists from the setup, so the last case has a place to go to.
        const QString target = c.commonExists ? f.loc.commonFolder : f.loc.configFolder();
        EXPECT_TRUE(run.released);
        EXPECT_TRUE(r.restartRequired);
        EXPECT_EQ(r.dataFolder, target);
        EXPECT_EQ(r.databasePath, target + QStringLiteral("/Postvault.fdb"));
        EXPECT_EQ(flag, c.answer != Answer::No);
        EXPECT_EQ(switchButtonCaption(f.loc), kSwitchToIndividualCaption);
        EXPECT_FALSE(QFileInfo::exists(f.loc.perUserFolder));
        const QByteArray ini = readAll(target + QStringLiteral("/postvault.ini"));
        if (c.answer == Answer::No) {
            // The common settings stay; the user's own are kept beside the old folder.
            EXPECT_EQ(ini, "old common");
            // After No, the common folder keeps the files it has but still receives those it
            // lacks: postvault.ini stays "old common", while $RNK_Name.Txt arrives from the user.
            EXPECT_EQ(readAll(target + QStringLiteral("/$RNK_Name.Txt")), "rnk mine");
            // The end of the kept folder's name is not fixed, so it is searched for by pattern
            // beside the old place, and there must be exactly one.
            const QStringList kept = QFileInfo(f.loc.perUserFolder)
                                         .dir()
                                         .entryList({QStringLiteral("PostvaultDB-*")}, QDir::Dirs);
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(readAll(QFileInfo(f.loc.perUserFolder).dir().filePath(kept[0]) +
                              QStringLiteral("/postvault.ini")),
                      "mine");
        } else {
            EXPECT_EQ(ini, "mine");
        }
    }
}

TEST(SettingsSwitch, ToCommonNeverReplacesADatabaseAlreadyThere) {
    FirstStartFolders f;
    writeAll(f.common("postvault.ini"), "old common");
    // Plain text is enough here, because the file only has to keep its bytes. The user's database
    // goes beside it as Postvault-2.fdb, and one note reports that.
    writeAll(f.common("Postvault.fdb"), "the common database");
    bool flag = true;
    SwitchRun run{{Answer::Yes, {}}};
    const SwitchResult r = switchToCommon(f.loc, f.loc.perUserFolder, f.db, flag, run.hooks());
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_EQ(readAll(f.common("Postvault.fdb")), "the common database");
    EXPECT_EQ(r.databasePath, f.common("Postvault-2.fdb"));
    EXPECT_EQ(storedMessages(r.databasePath), 2);
    EXPECT_EQ(r.notes.size(), 1);
}

TEST(SettingsSwitch, ToCommonLeavesADatabaseOutsideThePerUserFolderWhereItIs) {
    FirstStartFolders f;
    const QString elsewhere = f.dir.filePath(QStringLiteral("archive.fdb"));
    // The database now lies outside the folder being given up. Its path must come back unchanged,
    // although the per-user folder is still removed.
    ASSERT_TRUE(QFile::rename(f.db, elsewhere));
    bool flag = true;
    SwitchRun run{{Answer::Yes, {}}};
    const SwitchResult r = switchToCommon(f.loc, f.loc.perUserFolder, elsewhere, flag, run.hooks());
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_EQ(r.databasePath, elsewhere);
    EXPECT_EQ(storedMessages(elsewhere), 2);
    EXPECT_FALSE(QFileInfo::exists(f.loc.perUserFolder));
}

TEST(SettingsSwitch, ToCommonRefusesWhenThePerUserFolderHoldsOtherThings) {
    FirstStartFolders f;
    // A folder the program does not know stops the switch. This must happen before the release, so
    // there is one error, no restart and an untouched database.
    writeAll(f.user("letters/2019.eml"), "kept by hand");
    bool flag = true;
    SwitchRun run{{Answer::Yes, {}}};
    const SwitchResult r = switchToCommon(f.loc, f.loc.perUserFolder, f.db, flag, run.hooks());
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].contains(QStringLiteral("letters")));
    EXPECT_FALSE(run.released);
    EXPECT_FALSE(r.restartRequired);
    EXPECT_EQ(storedMessages(f.db), 2);
    EXPECT_EQ(readAll(f.user("letters/2019.eml")), "kept by hand");

    // No common folder and no place beside the executable: the individual settings stay.
    FirstStartFolders g;
    // With a plain file in place of the executable's folder, no config folder can be created below
    // it, and without a common folder there is no target left.
    QDir(g.dir.filePath(QStringLiteral("bin"))).removeRecursively();
    writeAll(g.dir.filePath(QStringLiteral("binfile")), "x");
    g.loc.exeFolder = g.dir.filePath(QStringLiteral("binfile"));
    const SwitchResult refused =
        switchToCommon(g.loc, g.loc.perUserFolder, g.db, flag, run.hooks());
    EXPECT_EQ(refused.errors.size(), 1);
    EXPECT_FALSE(refused.dataFolderChanged);
    EXPECT_EQ(storedMessages(g.db), 2);
    EXPECT_EQ(readAll(g.user("postvault.ini")), "mine");
}

TEST(SettingsSwitch, ToCommonPutsADatabaseThatDoesNotOpenBack) {
    FirstStartFolders f;
    bool flag = true;
    SwitchRun run{{Answer::Yes, {}}};
    SwitchHooks hooks = run.hooks();
    // This check rejects every database, so the move counts as failed and must be undone: the old
    // path holds both messages again and the per-user folder stays in use.
    hooks.databaseUsable = [](const QString&) { return false; };
    const SwitchResult r = switchToCommon(f.loc, f.loc.perUserFolder, f.db, flag, hooks);
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.databasePath, f.db);
    EXPECT_EQ(storedMessages(f.db), 2);
    EXPECT_TRUE(r.restartRequired); // the database was closed: the new copy reconnects
    EXPECT_EQ(r.dataFolder, f.loc.perUserFolder);
}

TEST(SettingsSwitch, ToIndividualNeverCopiesADatabase) {
    Folders f;
    writeAll(f.common("postvault.ini"), "common");
    writeAll(f.common("Postvault.fdb"), "db");
    // The answer is Yes, yet only settings files are copied. The database and Semafore stay
    // behind, and the common database is not altered.
    writeAll(f.common("Semafore"), "");
    Asker asker{Answer::Yes, {}};
    const SwitchResult r = switchToIndividual(f.loc, f.loc.commonFolder, asker.fn());
    EXPECT_EQ(readAll(f.user("postvault.ini")), "common");
    EXPECT_FALSE(QFileInfo::exists(f.user("Postvault.fdb")));
    EXPECT_FALSE(QFileInfo::exists(f.user("Semafore")));
    // Qt's permission flags use one hex digit for each class of user. 0x0077 covers group and
    // others, so zero means that only the owner has access.
    EXPECT_EQ(QFileInfo(f.loc.perUserFolder).permissions() & 0x0077, 0);
    EXPECT_EQ(readAll(f.common("Postvault.fdb")), "db");
}
