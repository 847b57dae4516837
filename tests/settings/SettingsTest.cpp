/*
 * Checks the way settings travel from INI text into Settings and back, and the files and folders
 * around them. The first tests load bytes directly and look at defaults, corrections and what a
 * save writes; the SettingsStore tests run load and save on real files in a temporary folder,
 * where load picks the data folder and has to come before save. The DataFolder tests pin the order
 * in which that folder is chosen and who may read it. The last test covers the parameter table,
 * whose getters replace unset rows with fallbacks and may store them. No state is shared between
 * tests, apart from environment variables that one test sets and clears again.
 */
#include "core/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pv::settings;

namespace {

// The data folder is empty, so a test that needs files beside the INI calls load itself. Without a
// desktop the window rectangle is not fitted to a screen.
Settings loadFrom(const QByteArray& ini, LoadOptions options = {},
                  std::optional<WindowRect> desktop = std::nullopt) {
    Settings s;
    s.load(IniFile::fromBytes(ini), QString(), options, desktop);
    return s;
}

// A missing file reads as empty bytes, so a test of absence has to use QFile::exists.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Does not create folders: the parent must exist, or the assertion fails and returns from this
// helper only.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Creates the executable's folder and leaves the per-user and common ones missing, so each test
// starts as on a first start and adds what it needs.
DataLocations locationsIn(const QTemporaryDir& dir) {
    DataLocations loc;
    loc.perUserFolder = dir.filePath(QStringLiteral("home/Kirvane/PostvaultDB"));
    loc.commonFolder = dir.filePath(QStringLiteral("var/Kirvane/PostvaultDB"));
    loc.exeFolder = dir.filePath(QStringLiteral("bin"));
    loc.exeName = QStringLiteral("postvault");
    QDir().mkpath(loc.exeFolder);
    return loc;
}

} // namespace

TEST(Settings, FirstStartHasDefaultsAndReconnectOne) {
    const Settings s = loadFrom(QByteArray());
    EXPECT_EQ(s.windowRect, (WindowRect{50, 50, 640, 480}));
    EXPECT_EQ(s.panel1Height, 300);
    EXPECT_EQ(s.Ldb_Host1, QStringLiteral("localhost"));
    EXPECT_EQ(s.SMTP_PortStr, QStringLiteral("25"));
    EXPECT_EQ(s.fontName, QStringLiteral("Meiryo UI"));
    EXPECT_TRUE(s.Home_ShowFlg);
    EXPECT_EQ(s.sColumnNum, 16);
    EXPECT_EQ(s.sColumnWidth, QList<int>(16, 80));
    // kDummyData is the mark of a row that was never set; Reconnect is the one row with a real
    // default.
    for (int row = 0; row < ParameterList::kRowCount; ++row) {
        const QString expected = s.parameters.nameAt(row) == QStringLiteral("Reconnect")
                                     ? QStringLiteral("1")
                                     : kDummyData;
        EXPECT_EQ(s.parameters.valueAt(row), expected) << s.parameters.nameAt(row).toStdString();
    }
    EXPECT_TRUE(s.ReconnectFlg);
    // No field names stored: the built-in grid layout.
    EXPECT_TRUE(s.gridLayoutWasReset);
    EXPECT_EQ(s.grid[7].fieldName, QStringLiteral("MESSAGE_SUBJECT"));
    EXPECT_EQ(s.grid[7].title, QStringLiteral("題目"));
}

// Out-of-range values are not all treated alike. A Panel1Height of 3 is raised to the limit 10,
// while a TreeViewWidth of 5 falls back to the default 160; 10 is accepted for both. Text that is
// no number gives the default, and an unknown theme such as 9 gives 0.
TEST(Settings, CorrectionsOnRead) {
    struct Case {
        const char* ini;
        // A pointer to member, so that one table can check different int fields.
        int Settings::*field;
        int expected;
    };
    const Case cases[] = {
        {"[Window]\nPanel1Height=3\n", &Settings::panel1Height, 10},
        {"[Window]\nPanel1Height=10\n", &Settings::panel1Height, 10},
        {"[Window]\nPanel1Height=x\n", &Settings::panel1Height, 300},
        {"[Window]\nTreeViewWidth=5\n", &Settings::treeViewWidth, 160},
        {"[Window]\nTreeViewWidth=10\n", &Settings::treeViewWidth, 10},
        {"[sListView]\nColumnNum=0\n", &Settings::sColumnNum, 16},
        {"[sListView]\nColumnNum=20\n", &Settings::sColumnNum, 20},
        {"[Condition]\nTheme=3\n", &Settings::StyleNum, 3},
        {"[Condition]\nTheme=9\n", &Settings::StyleNum, 0},
        {"[Connection]\nMailerIndx=1\n", &Settings::mailerIndx, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadFrom(c.ini).*c.field, c.expected) << c.ini;

    // ColumnNum 20 reads 17 widths, each defaulting to 80; ColumnNum stays as read.
    const Settings s = loadFrom("[sListView]\nColumnNum=20\nColumnW1=33\nColumnW17=44\n");
    // The keys count from 1 and the list from 0: ColumnW1 is index 0 and ColumnW17 index 16.
    // ColumnW2 is not in the file, hence the 80 at index 1.
    ASSERT_EQ(s.sColumnWidth.size(), 17);
    EXPECT_EQ(s.sColumnWidth.first(), 33);
    EXPECT_EQ(s.sColumnWidth[1], 80);
    EXPECT_EQ(s.sColumnWidth.last(), 44);
}

// Rectangles are left, top, width, height. A window is moved before it is shrunk: with a 1920 wide
// desktop, 640 at 1500 ends at 2140, so left becomes 1920 - 640 = 1280. Only a window larger than
// the screen loses size.
TEST(Settings, WindowPlacedFullyOnAScreen) {
    const WindowRect desktop{0, 0, 1920, 1040};
    struct Case {
        WindowRect stored, expected;
    };
    const Case cases[] = {
        {{1500, 100, 640, 480}, {1280, 100, 640, 480}}, // right edge beyond: moved left
        {{-200, -50, 640, 480}, {0, 0, 640, 480}},      // left of and above: moved in
        {{1280, 100, 640, 480}, {1280, 100, 640, 480}}, // exactly at the right edge
        {{10, 2000, 640, 480}, {10, 560, 640, 480}},    // below the screen: moved up
        {{100, 10, 2500, 1200}, {0, 0, 1920, 1040}},    // wider than the screen: never negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeOnScreen(c.stored, {desktop}), c.expected) << c.stored.left;
    // Two screens: the one the window overlaps most holds it.
    const QList<WindowRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // The second screen spans 1920 to 3200, so an 800 wide window may start at 3200 - 800 = 2400
    // at most.
    EXPECT_EQ(placeOnScreen({3000, 100, 800, 600}, two), (WindowRect{2400, 100, 800, 600}));
    // From 1800 to 2600 the window has 120 pixels on the first screen and 680 on the second, so it
    // goes to the second and is moved right to its edge.
    EXPECT_EQ(placeOnScreen({1800, 100, 800, 600}, two), (WindowRect{1920, 100, 800, 600}));
    // No overlap with either screen: the first one takes it, at 1920 - 800 = 1120 and 1080 - 600 =
    // 480.
    EXPECT_EQ(placeOnScreen({9000, 9000, 800, 600}, two), (WindowRect{1120, 480, 800, 600}));

    const Settings s = loadFrom("[Window]\nLeft=1500\nTop=7\nWidth=640\nHeight=480\n", {}, desktop);
    EXPECT_EQ(s.windowRect, (WindowRect{1280, 7, 640, 480}));
    // Tells a size read from the file from the default one, which the rectangle alone cannot show.
    EXPECT_TRUE(s.windowSizeStored);
    EXPECT_FALSE(loadFrom("", {}, desktop).windowSizeStored);
}

// One empty name out of ten throws away all stored names and titles, but not the widths, and not a
// stored hidden flag. This keeps columns from being half stored and half built in.
TEST(Settings, EmptyFieldNameResetsTheWholeGridLayout) {
    QByteArray ini = "[DBGrid]\n";
    for (int i = 0; i < 10; ++i) {
        ini += "Visible_" + QByteArray::number(i) + "=1\n";
        ini += "Columns_" + QByteArray::number(i) + "=" + QByteArray::number(100 + i) + "\n";
        ini += "FieldName_" + QByteArray::number(i) + "=" +
               (i == 4 ? "" : "F" + QByteArray::number(i)) + "\n";
        ini += "TitelCaption_" + QByteArray::number(i) + "=T" + QByteArray::number(i) + "\n";
    }
    // Column 5 is visible in the built-in layout, so its hiding below can only come from the file.
    ini.replace("Visible_5=1", "Visible_5=0");
    const Settings s = loadFrom(ini);
    EXPECT_TRUE(s.gridLayoutWasReset);
    const char* fields[] = {
        "MESSAGE_ID",   "MESSAGE_DATE",    "ACCOUNT_KEY",     "SENDER_NAME",      "SENDER_ADDRESS",
        "RECIEVE_NAME", "RECIEVE_ADDRESS", "MESSAGE_SUBJECT", "MESSAGE_FILENAME", "MAILBODY"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(s.grid[i].fieldName, QLatin1String(fields[i]));
        EXPECT_EQ(s.grid[i].title, defaultGridTitle(i));
        EXPECT_EQ(s.grid[i].width, 100 + i);
        // Columns 0, 2 and 8 are hidden by the built-in layout although the file says 1 for them;
        // column 5 is hidden because the file says 0.
        const bool hidden = i == 0 || i == 2 || i == 8 || i == 5;
        EXPECT_EQ(s.grid[i].visible, !hidden) << i;
    }
    EXPECT_EQ(s.grid[1].title, QStringLiteral("受信日時"));

    // With the tenth name filled in, the same file is taken as it stands, and column 0 is visible
    // again.
    ini.replace("FieldName_4=\n", "FieldName_4=F4\n");
    const Settings complete = loadFrom(ini);
    EXPECT_FALSE(complete.gridLayoutWasReset);
    EXPECT_EQ(complete.grid[4].fieldName, QStringLiteral("F4"));
    EXPECT_TRUE(complete.grid[0].visible);
}

// With the flag at 0, the first save leaves the stored path alone, writes the flag as 1 and sets
// it in memory too; from the second save on the path is written. The order of the two saves is
// therefore what is tested. Key names match in any letter case: HomePATH is read back as HomePath.
TEST(Settings, HomeFlgZeroKeepsHomePathAndWritesOne) {
    Settings s = loadFrom("[Condition]\nHomeFlg=0\nHomePATH=/keep\n");
    EXPECT_FALSE(s.Home_ShowFlg);
    EXPECT_EQ(s.Home_HolderPath, QStringLiteral("/keep"));
    s.Home_HolderPath = QStringLiteral("/changed");
    IniFile ini = IniFile::fromBytes("[Condition]\nHomeFlg=0\nHomePATH=/keep\n");
    s.save(ini);
    EXPECT_EQ(ini.value(u"Condition", u"HomePath"), QStringLiteral("/keep"));
    EXPECT_EQ(ini.value(u"Condition", u"HomeFlg"), QStringLiteral("1"));
    EXPECT_TRUE(s.Home_ShowFlg);
    // The next close writes the home folder.
    s.save(ini);
    EXPECT_EQ(ini.value(u"Condition", u"HomePath"), QStringLiteral("/changed"));
}

// The stored theme 2 is not read, so StyleNum stays 0 and the save puts that 0 over the stored
// value.
TEST(Settings, CommandLineStyleLeavesThemeUnreadAndWritesZero) {
    Settings s = loadFrom("[Condition]\nTheme=2\n", LoadOptions{.styleFromCommandLine = true});
    EXPECT_EQ(s.StyleNum, 0);
    IniFile ini = IniFile::fromBytes("[Condition]\nTheme=2\n");
    s.save(ini);
    EXPECT_EQ(ini.value(u"Condition", u"Theme"), QStringLiteral("0"));
}

// Each value set here differs from its default, so a field that is not saved or not loaded shows
// up as a difference.
TEST(Settings, SaveThenLoadGivesTheSameValues) {
    QTemporaryDir dir;
    Settings s;
    s.windowRect = {1, 2, 800, 600};
    s.panel1Height = 222;
    s.StyleNum = 4;
    s.MLRead_Path = QStringLiteral("/メール");
    s.tab3Visible = true;
    s.parameters.setValue(u"GPGPath", QStringLiteral("/usr/bin/gpg"));
    s.parameters.setValue(u"Reconnect", QStringLiteral("0"));
    // Eight above the smallest 32-bit integer: the sign and the whole range have to survive the
    // text form.
    s.fontColor = -2147483640;
    // An empty host has to come back empty. If a key without a value were treated like a missing
    // one, "localhost" would return instead.
    s.Ldb_Host1.clear();
    s.Ldb_Path1 = QStringLiteral("/data/mail.fdb");
    for (int i = 0; i < 10; ++i)
        s.grid[i] = GridColumn{i % 2 == 0, 50 + i, QStringLiteral("F%1").arg(i),
                               QStringLiteral("列%1").arg(i)};
    s.sColumnNum = 3;
    s.sColumnWidth = {11, 22, 33};
    s.SMTP_PortStr = QStringLiteral("587");
    s.My_MailSubjectStr = QStringLiteral("お知らせ");
    s.recipients = {QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
    s.recipientChecked = {true, false};
    IniFile ini;
    s.save(ini);
    // Saving into an IniFile writes no side files, so the address list is laid down by hand, with
    // BOM and CRLF. The file holds addresses only; the checked flags come back from the INI.
    writeAll(dir.filePath(kMailAddressListFile), "\xEF\xBB\xBF"
                                                 "a@example.com\r\nb@example.com\r\n");

    Settings back;
    back.load(IniFile::fromBytes(ini.toBytes()), dir.path(), {}, std::nullopt);
    EXPECT_EQ(back.windowRect, s.windowRect);
    EXPECT_EQ(back.panel1Height, 222);
    EXPECT_EQ(back.StyleNum, 4);
    EXPECT_EQ(back.MLRead_Path, s.MLRead_Path);
    EXPECT_TRUE(back.tab3Visible);
    EXPECT_EQ(back.parameters.value(u"GPGPath"), QStringLiteral("/usr/bin/gpg"));
    EXPECT_EQ(back.parameters.value(u"ExpFileName"), kDummyData);
    EXPECT_FALSE(back.ReconnectFlg);
    EXPECT_EQ(back.fontColor, -2147483640);
    EXPECT_TRUE(back.Ldb_Host1.isEmpty());
    EXPECT_EQ(back.grid, s.grid);
    EXPECT_FALSE(back.gridLayoutWasReset);
    EXPECT_EQ(back.sColumnWidth, s.sColumnWidth);
    EXPECT_EQ(back.SMTP_PortStr, QStringLiteral("587"));
    EXPECT_EQ(back.My_MailSubjectStr, s.My_MailSubjectStr);
    EXPECT_EQ(back.recipients, s.recipients);
    EXPECT_EQ(back.recipientChecked, s.recipientChecked);
    EXPECT_TRUE(back.anyRecipientUnchecked());
}

TEST(Settings, LongParameterComesBackWith2047Characters) {
    QTemporaryDir dir;
    SettingsStore store(locationsIn(dir));
    QDir().mkpath(store.locations().perUserFolder);
    (void)store.load({}, std::nullopt);
    // A three-byte character in UTF-8, so the limit is seen to count characters: 2047 bytes would
    // hold only 682 of them.
    const QString longValue = QString(3000, u'件');
    store.values.parameters.setValue(u"ExpFileName", longValue);
    ASSERT_TRUE(store.save({}).ok());

    // A second store on the same folders, so the value compared comes from the disk and not from
    // memory.
    SettingsStore next(locationsIn(dir));
    (void)next.load({}, std::nullopt);
    EXPECT_EQ(next.values.parameters.value(u"ExpFileName"), longValue.left(2047));
}

TEST(SettingsStore, LoadAndSaveInTheChosenDataFolder) {
    QTemporaryDir dir;
    const DataLocations loc = locationsIn(dir);
    SettingsStore store(loc);
    // The flag is off until load has succeeded, and save writes nothing while it is off: a store
    // that was never loaded cannot overwrite the user's file with defaults.
    EXPECT_FALSE(store.common_ConfigFlg);
    ASSERT_TRUE(store.load({}, std::nullopt).ok());
    EXPECT_TRUE(store.common_ConfigFlg);
    // A first start: the per-user folder is created, for this user only.
    EXPECT_EQ(store.MyAppDataPath, loc.perUserFolder);
    EXPECT_EQ(store.IniFilePath, loc.perUserFolder + QStringLiteral("/postvault.ini"));
    EXPECT_TRUE(QFileInfo(loc.perUserFolder).isDir());
    // The two low hex digits are Qt's bits for group and others; zero means neither can do
    // anything with the folder.
    EXPECT_EQ(QFileInfo(loc.perUserFolder).permissions() & 0x0077, 0);

    // An unknown key written by someone else after our load survives our save.
    QDir().mkpath(store.MyAppDataPath);
    // Written behind the store's back after its load. The key survives only if save reads the file
    // again and changes its own keys in it.
    writeAll(store.IniFilePath, "[Condition]\r\nForeign=keep me\r\n");
    store.values.Ldb_Path1 = QStringLiteral("/db/a.fdb");
    ASSERT_TRUE(
        store
            .save({{QStringLiteral("【完了】")}, {QStringLiteral("*.fdb")}, QByteArray("{\\rtf1}")})
            .ok());
    const IniFile written = IniFile::fromBytes(readAll(store.IniFilePath));
    EXPECT_EQ(QFileInfo(store.MyAppDataPath + QStringLiteral("/$RNK_Name.Txt")).permissions() &
                  0x0077,
              0); // a side file the program creates is the user's alone
    EXPECT_EQ(written.value(u"Condition", u"Foreign"), QStringLiteral("keep me"));
    EXPECT_EQ(written.value(u"MailDB", u"DBPath"), QStringLiteral("/db/a.fdb"));
    // Text lists are written with a BOM and CRLF line ends, whereas the RTF body below goes out
    // byte for byte.
    EXPECT_EQ(readAll(store.MyAppDataPath + QStringLiteral("/$RNK_Name.Txt")),
              QByteArray("\xEF\xBB\xBF【完了】\r\n"));
    EXPECT_EQ(readAll(store.MyAppDataPath + QStringLiteral("/$MailBody.rtf")),
              QByteArray("{\\rtf1}"));
    store.values.StyleNum = 2;
    ASSERT_TRUE(store.save({}).ok());
    // Reads the theme from the locations alone, with no store loaded.
    EXPECT_EQ(readStoredTheme(loc), 2);

    // With the flag false nothing at all is written.
    QFile::remove(store.IniFilePath);
    QFile::remove(store.MyAppDataPath + QStringLiteral("/$RNK_Name.Txt"));
    store.common_ConfigFlg = false;
    // The result is still ok: skipping the write is not reported as a failure.
    ASSERT_TRUE(store.save({{QStringLiteral("x")}, {}, std::nullopt}).ok());
    EXPECT_FALSE(QFile::exists(store.IniFilePath));
    EXPECT_FALSE(QFile::exists(store.MyAppDataPath + QStringLiteral("/$RNK_Name.Txt")));
}

TEST(SettingsStore, FailedIniWriteSkipsTheSideFiles) {
    QTemporaryDir dir;
    SettingsStore store(locationsIn(dir));
    (void)store.load({}, std::nullopt);
    // Opening a directory for writing fails for any user, root included, which taking away
    // permissions would not ensure.
    QDir().mkpath(store.IniFilePath); // a folder where the file should be
    auto r = store.save({{QStringLiteral("x")}, {}, std::nullopt});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("postvault.ini")));
    // The INI is written first and its failure ends the save, so side files never get ahead of the
    // settings they belong to.
    EXPECT_FALSE(QFile::exists(store.MyAppDataPath + QStringLiteral("/$RNK_Name.Txt")));
}

// The folders are added from the weakest choice to the strongest, so each new one must take over
// from the last: config, then common, then per-user.
TEST(DataFolder, ChoiceOrderAndFallbacks) {
    QTemporaryDir dir;
    DataLocations loc = locationsIn(dir);
    // Nothing exists yet: the per-user folder (the first start creates it), and nothing is
    // created or probed by the choice itself.
    EXPECT_EQ(resolveDataFolder(loc).path, loc.perUserFolder);
    EXPECT_FALSE(QFileInfo::exists(loc.perUserFolder));
    EXPECT_FALSE(QFileInfo::exists(loc.configFolder()));
    // A portable copy: "config" beside the executable, in any letter case.
    QDir().mkpath(loc.exeFolder + QStringLiteral("/Config"));
    // The name found on disk is returned with its own letter case, since a path spelled "config"
    // would not open on a case-sensitive file system.
    EXPECT_EQ(loc.configFolder(), loc.exeFolder + QStringLiteral("/Config"));
    EXPECT_EQ(resolveDataFolder(loc).kind, DataFolderKind::Config);
    QDir().mkpath(loc.commonFolder);
    EXPECT_EQ(resolveDataFolder(loc).kind, DataFolderKind::Common);
    QDir().mkpath(loc.perUserFolder);
    EXPECT_EQ(resolveDataFolder(loc).path, loc.perUserFolder);
    // The system could not name a folder: "config" beside the executable.
    DataLocations noSystem = loc;
    noSystem.commonFolder.clear();
    // An unnamed common folder is enough to fall back to config, even though the per-user folder
    // exists by now.
    EXPECT_EQ(resolveDataFolder(noSystem).kind, DataFolderKind::Config);
}

TEST(DataFolder, PrivateFolderCreatesEveryLevelForTheOwnerOnly) {
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    ASSERT_TRUE(createPrivateFolder(deep));
    // Parents are checked too: if only the last level were restricted, "a" and "a/b" would keep
    // the default mode.
    for (const char* level : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(QFileInfo(dir.filePath(QLatin1String(level))).permissions() & 0x0077, 0)
            << level;
    EXPECT_TRUE(createPrivateFolder(deep)); // an existing folder is fine
    writeAll(dir.filePath(QStringLiteral("file")), "x");
    // A plain file stands where a parent folder is needed, so creation has to report failure.
    EXPECT_FALSE(createPrivateFolder(dir.filePath(QStringLiteral("file/sub"))));
}

// A data folder an older command line made with the default mode is the user's alone again
// at the window's next start; the all-users folder and a shared sticky folder keep theirs.
TEST(DataFolder, OpenDataFolderIsMadeOwnerOnlyAtTheNextStart) {
    QTemporaryDir dir;
    const DataLocations loc = locationsIn(dir);
    ASSERT_TRUE(QDir().mkpath(loc.perUserFolder));
    QFile::setPermissions(loc.perUserFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther);
    SettingsStore store(loc);
    ASSERT_TRUE(store.load({}, std::nullopt).ok());
    EXPECT_EQ(QFileInfo(loc.perUserFolder).permissions() & 0x0077, 0);

    // Mode 0705, which no code here would produce by itself, so an unchanged folder can be told
    // from one that was reset.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QDir().mkpath(loc.commonFolder));
    QFile::setPermissions(loc.commonFolder, open);
    // For the common folder true means there was nothing to do; it is meant for several users, and
    // its mode must stay.
    EXPECT_TRUE(restrictOwnDataFolder({loc.commonFolder, DataFolderKind::Common}));
    EXPECT_EQ(QFileInfo(loc.commonFolder).permissions() & 0x0077, open & 0x0077);
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // QFile::setPermissions has no sticky bit, so chmod sets 01777, the mode usual for /tmp. Such
    // a folder is refused even as the per-user one, because closing it would shut out its other
    // users.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    EXPECT_FALSE(restrictOwnDataFolder({shared, DataFolderKind::PerUser}));
    EXPECT_NE(QFileInfo(shared).permissions() & QFileDevice::WriteOther, 0);
    EXPECT_TRUE(restrictOwnDataFolder(
        {dir.filePath(QStringLiteral("none")), DataFolderKind::PerUser})); // not made yet
}

TEST(DataFolder, SettingsFileNameAndEnvironment) {
    EXPECT_EQ(settingsFileName(QStringLiteral("postvault")), QStringLiteral("postvault.ini"));
    EXPECT_EQ(settingsFileName(QStringLiteral("Postvault.exe")), QStringLiteral("Postvault.ini"));
    QTemporaryDir dir;
    // The file on disk differs from the executable's name in one capital; the existing file is
    // found instead of a second one being named beside it.
    writeAll(dir.filePath(QStringLiteral("Postvault.ini")), "");
    EXPECT_EQ(iniFilePath(dir.path(), QStringLiteral("postvault")),
              dir.filePath(QStringLiteral("Postvault.ini")));

    // The three variables replace the folders that would be worked out from the system. They are
    // cleared before the first check, so that the plain lookup below and later tests do not see
    // them.
    qputenv(kEnvUserDataDir, dir.filePath(QStringLiteral("u")).toUtf8());
    qputenv(kEnvCommonDataDir, dir.filePath(QStringLiteral("c")).toUtf8());
    qputenv(kEnvExeDir, dir.filePath(QStringLiteral("e")).toUtf8());
    const DataLocations loc = DataLocations::forExecutable(QStringLiteral("/usr/bin/postvault"));
    qunsetenv(kEnvUserDataDir);
    qunsetenv(kEnvCommonDataDir);
    qunsetenv(kEnvExeDir);
    EXPECT_EQ(loc.perUserFolder, dir.filePath(QStringLiteral("u")));
    EXPECT_EQ(loc.commonFolder, dir.filePath(QStringLiteral("c")));
    EXPECT_EQ(loc.exeFolder, dir.filePath(QStringLiteral("e")));
    EXPECT_EQ(loc.exeName, QStringLiteral("postvault"));
    const DataLocations plain = DataLocations::forExecutable(QStringLiteral("/usr/bin/postvault"));
    // Only the end is compared, because the start depends on the home folder of whoever runs the
    // test.
    EXPECT_TRUE(plain.perUserFolder.endsWith(QStringLiteral("/Kirvane/PostvaultDB")));
    EXPECT_EQ(plain.commonFolder, QStringLiteral("/var/lib/Kirvane/PostvaultDB"));
}

TEST(ParameterList, LookupFallbacksAndWriteBack) {
    ParameterList p;
    EXPECT_EQ(p.rowCount(), 25);
    EXPECT_EQ(p.nameAt(0), QStringLiteral("ExpFileName"));
    EXPECT_EQ(p.nameAt(24), QStringLiteral("MailAccount10"));
    EXPECT_FALSE(p.value(u"NoSuchRow").has_value());
    EXPECT_FALSE(p.setValue(u"NoSuchRow", QStringLiteral("x")));

    // An unset row makes the getter return its fallback and store it in the table, so a mere read
    // changes what the next save writes.
    EXPECT_EQ(p.exportFileNameTemplate(), QStringLiteral("[Subject]_[DateTime]"));
    EXPECT_EQ(p.value(u"ExpFileName"), QStringLiteral("[Subject]_[DateTime]")); // written back
    // An empty value counts as unset just like the placeholder, and row names match in any letter
    // case.
    p.setValue(u"ZOOM", QString());
    EXPECT_EQ(p.zoom(), QStringLiteral("70"));
    EXPECT_EQ(p.value(u"zoom"), QStringLiteral("70"));
    EXPECT_TRUE(p.zoomFixed());
    // With WriteBack::No the fallback is returned but the row keeps its placeholder.
    EXPECT_EQ(p.parameterOr(u"Subject", QStringLiteral("fb"), ParameterList::WriteBack::No),
              QStringLiteral("fb"));
    EXPECT_EQ(p.value(u"Subject"), kDummyData);

    EXPECT_EQ(p.gpgPath().error(), QStringLiteral("GPG.exeのパス設定をしてください"));
    p.setValue(u"GPGPath", QStringLiteral("/no/such/gpg"));
    // A path that is set but leads to no file is an error as well.
    EXPECT_FALSE(p.gpgPath().ok());
    EXPECT_EQ(p.thunderbirdPath().error(),
              QStringLiteral("Thunderbird.exeのパス設定をしてください"));
    EXPECT_FALSE(p.autoView());
    EXPECT_FALSE(p.waitTimeSeconds().has_value());
    p.setValue(u"WaitTime", QStringLiteral("3"));
    EXPECT_EQ(p.waitTimeSeconds(), 3);

    const QDate today(2026, 3, 31);
    // One month back from 31 March would be 31 February, so the day is cut to the month's last,
    // the 28th.
    EXPECT_EQ(p.fromDate(today), QDate(2026, 2, 28));
    EXPECT_EQ(p.toDate(today), today);
    p.setValue(u"FromDate", QStringLiteral("2025/01/02"));
    p.setValue(u"ToDate", QStringLiteral("not a date"));
    EXPECT_EQ(p.fromDate(today), QDate(2025, 1, 2));
    // Text that is no date falls back to today, as an unset row does.
    EXPECT_EQ(p.toDate(today), today);
    // The placeholder must not reach the caller as if it were an account name.
    EXPECT_TRUE(p.mailAccount(1).isEmpty());
}
