#include "core/settings/Settings.h"

#include <algorithm>

namespace pv::settings {

namespace {

// Section names are compared without regard to case, but a section that has to be added is written
// with the spelling given here.
const QString kWindow = QStringLiteral("Window");
const QString kLWindow = QStringLiteral("LWindow");
const QString kCondition = QStringLiteral("Condition");
const QString kMailDB = QStringLiteral("MailDB");
const QString kDBGrid = QStringLiteral("DBGrid");
const QString kSListView = QStringLiteral("sListView");
const QString kConnection = QStringLiteral("Connection");
const QString kADCondition = QStringLiteral("ADCondition");

// An index-like integer (radio group, style number): a value outside lo..hi gives def, so a
// damaged file cannot select a choice that does not exist.
int readRange(const IniFile& ini, const QString& section, const QString& key, int def, int lo,
              int hi) {
    // def is handed back unchecked, so it should lie within lo..hi itself. A stored Theme of 7
    // with the range 0 to 4 gives the default 0.
    const int v = ini.readInteger(section, key, def);
    return (v < lo || v > hi) ? def : v;
}

// The prefix is read as Latin-1; indexed("ColumnW", 1) gives "ColumnW1".
QString indexed(const char* prefix, int i) {
    return QString::fromLatin1(prefix) + QString::number(i);
}

} // namespace

void Settings::load(const IniFile& ini, const QString& dataFolder, const LoadOptions& options,
                    const std::optional<WindowRect>& desktop) {
    windowRect.left = ini.readInteger(kWindow, u"Left", 50);
    windowRect.top = ini.readInteger(kWindow, u"Top", 50);
    windowRect.width = ini.readInteger(kWindow, u"Width", 640);
    windowRect.height = ini.readInteger(kWindow, u"Height", 480);
    windowSizeStored =
        ini.value(kWindow, u"Width").has_value() && ini.value(kWindow, u"Height").has_value();
    // Fully on the desktop, whatever was stored (a window wider than the screen included).
    if (desktop) windowRect = placeOnScreen(windowRect, {*desktop});
    panel1Height = std::max(ini.readInteger(kWindow, u"Panel1Height", 300), 10);

    LstWidth = ini.readInteger(kLWindow, u"Width", 640);
    LstHeight = ini.readInteger(kLWindow, u"Height", 240);

    MLFilterIdx = ini.readInteger(kCondition, u"MLFilter_Index", 0);
    MLRead_Path = ini.readString(kCondition, u"MLRead_Path", QString());
    MLStore_Path = ini.readString(kCondition, u"MLStore_Path", QString());
    tab1Visible = ini.readBool(kCondition, u"TAB1_Visible", false);
    tab3Visible = ini.readBool(kCondition, u"TAB3_Visible", false);

    const DatabaseTarget db = readDatabaseTarget(ini, QStringLiteral("SYSDBA"));
    Ldb_Host1 = db.host;
    Ldb_Path1 = db.path;
    Ldb_User1 = db.user;

    parameters = ParameterList::fromIni(ini);
    parameters.fixReconnect();
    ReconnectFlg = parameters.reconnect();

    for (int i = 0; i < kGridColumnCount; ++i) {
        GridColumn& c = grid[i];
        c.visible = ini.readBool(kDBGrid, indexed("Visible_", i), true);
        c.width = ini.readInteger(kDBGrid, indexed("Columns_", i), 200);
        c.fieldName = ini.readString(kDBGrid, indexed("FieldName_", i), QString());
        c.title = ini.readString(kDBGrid, indexed("TitelCaption_", i), QString());
    }
    gridLayoutWasReset = resetGridLayoutIfIncomplete(grid);

    if (!options.styleFromCommandLine)
        StyleNum = readRange(ini, kCondition, QStringLiteral("Theme"), 0, 0, 4);

    fontName = ini.readString(kCondition, u"FontName", QStringLiteral("Meiryo UI"));
    fontSize = ini.readInteger(kCondition, u"FontSize", 9);
    fontColor = ini.readInteger(kCondition, u"FontColor", 0);

    treeViewSW = ini.readBool(kWindow, u"TreeViewSW", true);
    treeViewWidth = ini.readInteger(kWindow, u"TreeViewWidth", 160);
    if (treeViewWidth < 10) treeViewWidth = 160;

    vStyleNum = readRange(ini, kCondition, QStringLiteral("ViewStyleNum"), 0, 0, 3);
    mskFlg = ini.readBool(kCondition, u"MSKFlg", false);
    Home_ShowFlg = ini.readBool(kCondition, u"HomeFlg", true);
    Home_HolderPath = ini.readString(kCondition, u"HomePath", QString());
    Backup_HolderPath = ini.readString(kCondition, u"BUPath", QString());
    LData_Path = ini.readString(kCondition, u"LDPath", QString());
    chkBx8 = ini.readBool(kCondition, u"ChkBx8", false);
    chkBx9 = ini.readBool(kCondition, u"ChkBx9", false);
    rGroup4 = readRange(ini, kCondition, QStringLiteral("RGroup4"), 0, 0, 3);

    sColumnNum = ini.readInteger(kSListView, u"ColumnNum", 16);
    if (sColumnNum == 0) sColumnNum = 16;
    sColumnWidth.clear();
    const int widths = std::clamp(sColumnNum, 0, kMaxListColumnWidths);
    for (int i = 1; i <= widths; ++i)
        sColumnWidth.append(ini.readInteger(kSListView, indexed("ColumnW", i), 80));

    DSelRGIdx = readRange(ini, kCondition, QStringLiteral("DSelctRGroup1"), 0, 0, 1);
    DBLstFrmFontSize = ini.readInteger(kCondition, u"DLstFrmFntSize", 8);

    mailerIndx = readRange(ini, kConnection, QStringLiteral("MailerIndx"), 0, 0, 1);
    ExchangerAccountStr = ini.readString(kConnection, u"ExchangerAccount", QString());
    mailTabIndx = readRange(ini, kConnection, QStringLiteral("Mail_Tabindx"), 0, 0, 1);
    My_MailAddressStr = ini.readString(kConnection, u"MyMailAddress", QString());
    Msg_FromNameStr = ini.readString(kConnection, u"FromName", QString());
    SMTP_HostStr = ini.readString(kConnection, u"SMTP_Host", QStringLiteral("localhost"));
    SMTP_PortStr = ini.readString(kConnection, u"SMTP_Port", QStringLiteral("25"));
    SMTP_UserStr = ini.readString(kConnection, u"SMTP_User", QString());
    mailEncode = readRange(ini, kConnection, QStringLiteral("Mail_Encode"), 0, 0, 1);

    recipients.clear();
    recipientChecked.clear();
    if (!dataFolder.isEmpty())
        if (auto lines = readTextLines(sideFilePath(dataFolder, kMailAddressListFile)))
            recipients = lines->lines;
    for (int i = 0; i < recipients.size(); ++i)
        recipientChecked.append(ini.readBool(kADCondition, indexed("ADRS", i), false));

    My_MailSubjectStr = ini.readString(kConnection, u"MyMailSubject", QString());
}

// Changes only the document in memory; writing it to disk is up to the caller. Not const, because
// it also sets Home_ShowFlg.
void Settings::save(IniFile& ini) {
    ini.writeInteger(kWindow, u"Left", windowRect.left);
    ini.writeInteger(kWindow, u"Top", windowRect.top);
    ini.writeInteger(kWindow, u"Width", windowRect.width);
    ini.writeInteger(kWindow, u"Height", windowRect.height);
    ini.writeInteger(kWindow, u"Panel1Height", panel1Height);
    ini.writeInteger(kLWindow, u"Width", LstWidth);
    ini.writeInteger(kLWindow, u"Height", LstHeight);
    ini.writeInteger(kCondition, u"Theme", StyleNum);
    ini.writeInteger(kCondition, u"MLFilter_Index", MLFilterIdx);
    ini.writeString(kCondition, u"MLRead_Path", MLRead_Path);
    ini.writeString(kCondition, u"MLStore_Path", MLStore_Path);
    // Rows that are not set are written too, as the marker. Fallbacks that the parameter getters
    // stored in their rows reach the file here.
    for (int row = 0; row < parameters.rowCount(); ++row)
        ini.writeString(kCondition, parameters.nameAt(row), parameters.valueAt(row));
    ini.writeString(kCondition, u"FontName", fontName);
    ini.writeInteger(kCondition, u"FontSize", fontSize);
    ini.writeInteger(kCondition, u"FontColor", fontColor);
    ini.writeBool(kCondition, u"TAB1_Visible", tab1Visible);
    ini.writeBool(kCondition, u"TAB3_Visible", tab3Visible);
    ini.writeString(kMailDB, u"Server", Ldb_Host1);
    ini.writeString(kMailDB, u"DBPath", Ldb_Path1);
    ini.writeString(kMailDB, u"User", Ldb_User1);
    for (int i = 0; i < kGridColumnCount; ++i) {
        const GridColumn& c = grid[i];
        ini.writeBool(kDBGrid, indexed("Visible_", i), c.visible);
        ini.writeInteger(kDBGrid, indexed("Columns_", i), c.width);
        ini.writeString(kDBGrid, indexed("FieldName_", i), c.fieldName);
        ini.writeString(kDBGrid, indexed("TitelCaption_", i), c.title);
    }
    // This must stay above the line that sets Home_ShowFlg to true. With the flag off, the path
    // already in the file is left alone; after that line the test would always pass.
    if (Home_ShowFlg) ini.writeString(kCondition, u"HomePATH", Home_HolderPath);
    ini.writeInteger(kSListView, u"ColumnNum", sColumnNum);
    // The count comes from the list and not from sColumnNum, as the two can differ and an index
    // past the end must not be read.
    const int widths = std::min<int>(sColumnWidth.size(), kMaxListColumnWidths);
    for (int i = 1; i <= widths; ++i)
        ini.writeInteger(kSListView, indexed("ColumnW", i), sColumnWidth[i - 1]);
    ini.writeString(kCondition, u"LDPath", LData_Path);
    ini.writeString(kCondition, u"BUPath", Backup_HolderPath);
    ini.writeBool(kCondition, u"ChkBx8", chkBx8);
    ini.writeBool(kCondition, u"ChkBx9", chkBx9);
    ini.writeInteger(kCondition, u"RGroup4", rGroup4);
    ini.writeBool(kWindow, u"TreeViewSW", treeViewSW);
    ini.writeInteger(kWindow, u"TreeViewWidth", treeViewWidth);
    ini.writeInteger(kCondition, u"ViewStyleNum", vStyleNum);
    ini.writeBool(kCondition, u"MSKFlg", mskFlg);
    // The flag is stored as on whatever it was during this run, so the next load finds it on.
    Home_ShowFlg = true;
    ini.writeBool(kCondition, u"HomeFlg", Home_ShowFlg);
    ini.writeInteger(kCondition, u"DSelctRGroup1", DSelRGIdx);
    ini.writeInteger(kCondition, u"DLstFrmFntSize", DBLstFrmFontSize);
    ini.writeInteger(kConnection, u"Mail_Tabindx", mailTabIndx);
    ini.writeInteger(kConnection, u"MailerIndx", mailerIndx);
    ini.writeString(kConnection, u"SMTP_Host", SMTP_HostStr);
    ini.writeString(kConnection, u"SMTP_Port", SMTP_PortStr);
    ini.writeString(kConnection, u"SMTP_User", SMTP_UserStr);
    ini.writeInteger(kConnection, u"Mail_Encode", mailEncode);
    ini.writeString(kConnection, u"ExchangerAccount", ExchangerAccountStr);
    ini.writeString(kConnection, u"MyMailAddress", My_MailAddressStr);
    ini.writeString(kConnection, u"FromName", Msg_FromNameStr);
    ini.writeString(kConnection, u"MyMailSubject", My_MailSubjectStr);
    // A recipient without an entry in recipientChecked is stored as unchecked. ADRS keys left from
    // a longer list stay in the file, but load reads only as many as there are recipients.
    for (int i = 0; i < recipients.size(); ++i)
        ini.writeBool(kADCondition, indexed("ADRS", i),
                      i < recipientChecked.size() && recipientChecked[i]);
}

// Treats a missing check mark as unchecked, as save does. An empty list gives false.
bool Settings::anyRecipientUnchecked() const {
    for (int i = 0; i < recipients.size(); ++i)
        if (i >= recipientChecked.size() || !recipientChecked[i]) return true;
    return false;
}

// Only keeps the locations; the paths are set by load or setDataFolder.
SettingsStore::SettingsStore(DataLocations locations) : m_locations(std::move(locations)) {}

// The two paths are set together so that they cannot point to different folders. The values in
// memory are not read again.
void SettingsStore::setDataFolder(const QString& folder) {
    MyAppDataPath = folder;
    IniFilePath = iniFilePath(folder, m_locations.exeName);
}

Result<void> SettingsStore::load(const LoadOptions& options,
                                 const std::optional<WindowRect>& desktop) {
    const DataFolderChoice choice = resolveDataFolder(m_locations);
    setDataFolder(choice.path);
    // A first start creates the data folder (the per-user one unless a portable "config"
    // exists), readable by this user only: it will hold the database and the passwords. One
    // an older command line left readable by others is made owner-only again.
    (void)createPrivateFolder(MyAppDataPath);
    (void)restrictOwnDataFolder(choice);
    common_ConfigFlg = true;
    auto ini = IniFile::open(IniFilePath);
    values.load(ini ? *ini : IniFile(), MyAppDataPath, options, desktop);
    if (!ini) return Error{ini.error()};
    return {};
}

Result<void> SettingsStore::save(const SideFileContents& sideFiles) {
    // Before load has run the fields hold nothing from the file, and writing them would replace
    // the user's settings. This counts as success.
    if (!common_ConfigFlg) return {};
    // Read the file again: a file that exists but cannot be read is not replaced by one
    // holding only our keys.
    auto ini = IniFile::open(IniFilePath);
    // The error from open is its message, a line break and the reason. section from field 1 on
    // keeps just the reason, which then goes under the message for a failed write.
    if (!ini) return makeError(iniWriteErrorText(IniFilePath, ini.error().section(u'\n', 1)));
    IniFile doc = std::move(ini).value();
    values.save(doc);
    // The side files are touched only after the settings file is written, so a failure here leaves
    // them as they were.
    if (auto written = doc.save(); !written) return written;
    // Each side file on its own; a failure of one is ignored.
    (void)writeUtf8Lines(sideFilePath(MyAppDataPath, kRnkNameFile), sideFiles.rnkNames);
    (void)writeUtf8Lines(sideFilePath(MyAppDataPath, kMskListFile), sideFiles.maskLines);
    (void)writeUtf8Lines(sideFilePath(MyAppDataPath, kMailAddressListFile), values.recipients);
    // Without a mail body the file from an earlier save stays as it is.
    if (sideFiles.mailBodyRtf)
        (void)writeBinaryFile(sideFilePath(MyAppDataPath, kMailBodyFile), *sideFiles.mailBodyRtf);
    return {};
}

// Gets the theme without a SettingsStore or loading the other values. The range and default must
// match those in Settings::load, or the two would disagree on the same file. A missing file opens
// as an empty document and so gives 0 too.
int readStoredTheme(const DataLocations& locations) {
    const QString folder = resolveDataFolder(locations).path;
    const auto ini = IniFile::open(iniFilePath(folder, locations.exeName));
    if (!ini) return 0;
    return readRange(*ini, kCondition, QStringLiteral("Theme"), 0, 0, 4);
}

} // namespace pv::settings
