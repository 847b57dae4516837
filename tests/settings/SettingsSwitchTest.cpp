#include "core/settings/SettingsSwitch.h"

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

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Folders {
    QTemporaryDir dir;
    DataLocations loc;
    Folders() {
        loc.perUserFolder = dir.filePath(QStringLiteral("home/Kirvane/PostvaultDB"));
        loc.commonFolder = dir.filePath(QStringLiteral("var/Kirvane/PostvaultDB"));
        loc.exeFolder = dir.filePath(QStringLiteral("bin"));
        loc.exeName = QStringLiteral("postvault");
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
    AskFunction fn() {
        return [this](const Question& q) {
            asked << q;
            return answer;
        };
    }
};

} // namespace

TEST(SettingsSwitch, ToIndividualWithEachAnswer) {
    for (const Answer answer : {Answer::Yes, Answer::No, Answer::Cancel}) {
        Folders f;
        writeAll(f.common("postvault.ini"), "common");
        writeAll(f.common("$RNK_Name.Txt"), "rnk");
        writeAll(f.common("mail_dat/skip.eml"), "sub");
        EXPECT_EQ(switchButtonCaption(f.loc), kSwitchToIndividualCaption);
        Asker asker{answer, {}};
        const SwitchResult r = switchToIndividual(f.loc, f.loc.commonFolder, asker.fn());
        ASSERT_EQ(asker.asked.size(), 1);
        EXPECT_EQ(asker.asked[0].text, kCopyFromCommonQuestion);
        EXPECT_FALSE(asker.asked[0].defaultYes);
        if (answer == Answer::Cancel) {
            EXPECT_FALSE(r.dataFolderChanged);
            EXPECT_EQ(r.dataFolder, f.loc.commonFolder);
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
            EXPECT_FALSE(QFileInfo::exists(f.user("$RNK_Name.Txt")));
        }
    }
}

TEST(SettingsSwitch, ToIndividualWithoutCommonFolderNeverReplaces) {
    Folders f;
    writeAll(f.user("postvault.ini"), "mine");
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

TEST(SettingsSwitch, ToCommonYesCopiesAndKeepsSaving) {
    Folders f;
    writeAll(f.user("postvault.ini"), "mine");
    writeAll(f.user("mail_dat/work.eml"), "work");
    writeAll(f.common("postvault.ini"), "old common");
    bool flag = true;
    Asker asker{Answer::Yes, {}};
    const SwitchResult r = switchToCommon(f.loc, f.loc.perUserFolder, flag, asker.fn());
    ASSERT_EQ(asker.asked.size(), 1);
    EXPECT_EQ(asker.asked[0].text, kCopyToCommonQuestion);
    EXPECT_TRUE(asker.asked[0].defaultYes);
    EXPECT_TRUE(flag);
    EXPECT_FALSE(r.restartRequired);
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_EQ(readAll(f.common("postvault.ini")), "mine");
    EXPECT_FALSE(QFileInfo::exists(f.loc.perUserFolder));
    EXPECT_EQ(r.dataFolder, f.loc.commonFolder);
    EXPECT_EQ(switchButtonCaption(f.loc), kSwitchToIndividualCaption);
}

TEST(SettingsSwitch, ToCommonNoClearsTheFlagAndRestarts) {
    Folders f;
    writeAll(f.user("postvault.ini"), "mine");
    writeAll(f.common("postvault.ini"), "old common");
    bool flag = true;
    Asker asker{Answer::No, {}};
    const SwitchResult r = switchToCommon(f.loc, f.loc.perUserFolder, flag, asker.fn());
    EXPECT_FALSE(flag);
    EXPECT_TRUE(r.restartRequired);
    EXPECT_EQ(readAll(f.common("postvault.ini")), "old common");
    EXPECT_FALSE(QFileInfo::exists(f.loc.perUserFolder));
    EXPECT_EQ(r.dataFolder, f.loc.commonFolder);
}

TEST(SettingsSwitch, ToCommonCancelChangesNothing) {
    Folders f;
    writeAll(f.user("postvault.ini"), "mine");
    writeAll(f.common("postvault.ini"), "old common");
    bool flag = true;
    Asker asker{Answer::Cancel, {}};
    const SwitchResult r = switchToCommon(f.loc, f.loc.perUserFolder, flag, asker.fn());
    EXPECT_TRUE(flag);
    EXPECT_FALSE(r.dataFolderChanged);
    EXPECT_FALSE(r.restartRequired);
    EXPECT_EQ(readAll(f.user("postvault.ini")), "mine");
}

TEST(SettingsSwitch, ToCommonWithoutCommonFolderUsesConfigBesideTheExecutable) {
    Folders f;
    writeAll(f.user("postvault.ini"), "mine");
    bool flag = true;
    Asker asker{Answer::Yes, {}};
    const SwitchResult r = switchToCommon(f.loc, f.loc.perUserFolder, flag, asker.fn());
    EXPECT_TRUE(asker.asked.isEmpty());
    EXPECT_TRUE(flag);
    EXPECT_FALSE(r.restartRequired);
    EXPECT_EQ(r.dataFolder, f.loc.configFolder());
    EXPECT_FALSE(QFileInfo::exists(f.loc.perUserFolder));

    // No common folder and no place beside the executable: the individual settings stay.
    Folders g;
    writeAll(g.user("postvault.ini"), "mine");
    QDir(g.dir.filePath(QStringLiteral("bin"))).removeRecursively();
    writeAll(g.dir.filePath(QStringLiteral("binfile")), "x");
    g.loc.exeFolder = g.dir.filePath(QStringLiteral("binfile"));
    const SwitchResult refused = switchToCommon(g.loc, g.loc.perUserFolder, flag, asker.fn());
    EXPECT_EQ(refused.errors.size(), 1);
    EXPECT_FALSE(refused.dataFolderChanged);
    EXPECT_EQ(readAll(g.user("postvault.ini")), "mine");
}
