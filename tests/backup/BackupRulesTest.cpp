// The renaming rule, the identifier rules and the file mask, as tables.
#include "core/backup/BackupNaming.h"
#include "core/backup/BackupRun.h"
#include "core/backup/BackupSelection.h"
#include "core/backup/FileMask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::backup;

namespace {

struct NamingRow {
    const char* name;
    bool header, footer;
    const char* identifier;
    int delimiterChoice;
    QDate date;
    const char* expected;
};

TEST(BackupNaming, TargetNamesFollowTheSwitchesAndTheDelimiter) {
    const NamingRow rows[] = {
        {"MAIL.FDB", true, true, "【完了】", 0, {2024, 1, 31}, "【完了】_MAIL_20240131.FDB"},
        {"MAIL.FDB", true, true, "【完了】", 3, {2024, 1, 31}, "【完了】MAIL20240131.FDB"},
        {"MAIL.FDB", false, true, "【完了】", 0, {2024, 1, 31}, "MAIL_20240131.FDB"},
        {"DATA", false, true, "【重要】", 1, {2025, 3, 1}, "DATA-20250301"},
        {"archive.tar.gz", false, true, "", 0, {2024, 1, 31}, "archive.tar_20240131.gz"},
        {"A.FDB", true, false, "【完了】", 2, {2024, 1, 31}, "【完了】 A.FDB"},
        {"A.FDB", false, false, "【完了】", 0, {2024, 1, 31}, "A.FDB"},
    };
    for (const auto& r : rows) {
        const NamingOptions o{r.header, r.footer, QString::fromUtf8(r.identifier),
                              delimiterForChoice(r.delimiterChoice), r.date};
        EXPECT_EQ(backupTargetName(QString::fromUtf8(r.name), o), QString::fromUtf8(r.expected))
            << r.name;
    }
}

TEST(BackupNaming, IdentifierRules) {
    EXPECT_TRUE(bearsIdentifier(QStringLiteral("【完了】B.FDB"), QStringLiteral("【完了】")));
    EXPECT_FALSE(bearsIdentifier(QStringLiteral("A.FDB"), QStringLiteral("【完了】")));
    // An empty identifier means no identifier in use, not "every file bears it".
    EXPECT_FALSE(bearsIdentifier(QStringLiteral("A.FDB"), QString()));
    EXPECT_EQ(cleanedIdentifier(QStringLiteral(" 重 要_＿ ")), QStringLiteral("重要"));
    EXPECT_TRUE(containsSafetyWord(QStringLiteral("安全第一")));
    for (const char* bad : {"../x", "a/b", "a\\b", "x\ty"})
        EXPECT_FALSE(isPlainIdentifier(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(isPlainIdentifier(QStringLiteral("【完了】")));
}

TEST(FileMask, WildcardsPerLineAndPartIgnoringCase) {
    struct Row {
        QStringList lines;
        bool enabled;
        const char* name;
        bool folder;
        bool shown;
    };
    const QStringList gdb{QStringLiteral("*.gdb")};
    const Row rows[] = {
        {gdb, true, "MAIL.GDB", false, true},
        {gdb, true, "mail.fdb", false, false},
        {gdb, true, "sub", true, true},              // folders always shown
        {{"*.html"}, true, "x.xhtml", false, false}, // whole-name match, not a substring
        {{"*.html"}, true, "x.HTML", false, true},
        {{"*.fdb; *.gdb"}, true, "a.gdb", false, true}, // parts of one line
        {{"*.fdb", "*.zip"}, true, "b.ZIP", false, true},
        {{"*.*"}, true, "README", false, true},
        {{"MAIL?.fdb"}, true, "MAIL1.fdb", false, true},
        {{"MAIL?.fdb"}, true, "MAIL.fdb", false, false},
        {{}, true, "a.fdb", false, false},  // on with no lines: no file
        {gdb, false, "a.fdb", false, true}, // off: everything
    };
    for (const auto& r : rows)
        EXPECT_EQ(maskAllows(r.lines, r.enabled, QString::fromUtf8(r.name), r.folder), r.shown)
            << r.name << " " << r.lines.join('|').toStdString();
    EXPECT_TRUE(isBlankMaskInput(QStringLiteral(" ;; ")));
    EXPECT_FALSE(isBlankMaskInput(QStringLiteral("*.fdb;")));
}

TEST(BackupPlan, SkipsAndDestinations) {
    QTemporaryDir src, dst;
    auto touch = [](const QString& p) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch(src.filePath(QStringLiteral("A.FDB")));
    touch(src.filePath(QStringLiteral("【完了】B.FDB")));
    touch(dst.filePath(QStringLiteral("【完了】_A.FDB")));
    BatchSettings s{{true, false, QStringLiteral("【完了】"), QStringLiteral("_"), {}}, dst.path()};

    EXPECT_EQ(planEntry(src.filePath(QStringLiteral("A.FDB")), s).step, PlanStep::AskOverwrite);
    EXPECT_EQ(planEntry(src.filePath(QStringLiteral("【完了】B.FDB")), s).step,
              PlanStep::BearsIdentifier);
    EXPECT_EQ(planEntry(src.filePath(QStringLiteral("gone.FDB")), s).step, PlanStep::SourceMissing);

    BatchSettings sameFolder{{false, false, {}, QStringLiteral("_"), {}}, src.path()};
    EXPECT_EQ(planEntry(src.filePath(QStringLiteral("A.FDB")), sameFolder).step,
              PlanStep::SameAsSource);

    BatchSettings escaping{{true, false, QStringLiteral("../x"), QStringLiteral("_"), {}},
                           dst.path()};
    EXPECT_EQ(planEntry(src.filePath(QStringLiteral("A.FDB")), escaping).step, PlanStep::NotPlain);

    EXPECT_FALSE(checkBackupFolder(dst.filePath(QStringLiteral("missing"))).ok());
    EXPECT_TRUE(checkBackupFolder(dst.path()).ok());
    EXPECT_EQ(progressText(0, 3), QStringLiteral("【1/3件】　処理しました"));
}

} // namespace

namespace {

TEST(BackupSelection, ChoosingOneAndAllFollowTheAttributeClasses) {
    QTemporaryDir dir;
    auto touch = [&](const char* name) {
        const QString p = dir.filePath(QString::fromUtf8(name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return p;
    };
    const QString a = touch("A.FDB"), hidden = touch(".hidden.fdb");
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    QStringList entries;

    EXPECT_EQ(chooseOne(entries, {a}).panelText, kChosen);
    EXPECT_EQ(chooseOne(entries, {a}).panelText, kAlreadyChosen); // list unchanged
    EXPECT_EQ(chooseOne(entries, {hidden}).panelText, QStringLiteral("非表示ファイル"));
    EXPECT_EQ(chooseOne(entries, {QStringLiteral("/dev/null")}).panelText,
              QStringLiteral("システムファイル"));
    EXPECT_FALSE(chooseOne(entries, {dir.filePath(QStringLiteral("sub")), true}).added);
    EXPECT_EQ(entries, QStringList{a});

    QStringList full;
    for (int i = 0; i < kMaxSingleChoices; ++i)
        full << QStringLiteral("/x/%1").arg(i);
    const SingleChoice limited = chooseOne(full, {touch("B.FDB")});
    EXPECT_FALSE(limited.added);
    EXPECT_EQ(limited.limitMessage, kLimitReached);

    const QList<BrowserItem> items{{a},
                                   {hidden},
                                   {dir.filePath(QStringLiteral("sub")), true},
                                   {dir.filePath(QStringLiteral("gone"))}};
    EXPECT_EQ(chooseAll(items), QStringList{a}); // the hidden file is skipped silently
}

TEST(BackupSelection, EnablingRules) {
    EXPECT_EQ(namingControls(false, false).delimiter, false);
    EXPECT_EQ(namingControls(true, false).identifier, true);
    EXPECT_EQ(namingControls(false, true).delimiter, true);
    EXPECT_EQ(namingControls(false, true).identifier, false);
    EXPECT_TRUE(choosingEnabled(3, 0));
    EXPECT_FALSE(choosingEnabled(3, 1));
    EXPECT_FALSE(choosingEnabled(0, 0));
    EXPECT_TRUE(columnWidthsApply(3, 4, 16));
    EXPECT_FALSE(columnWidthsApply(3, 4, 2)); // ColumnNum 2: never
    EXPECT_FALSE(columnWidthsApply(0, 4, 16));
    EXPECT_TRUE(maskMemoVisible(522, 144));
    EXPECT_FALSE(maskMemoVisible(521, 144));
}

} // namespace
