#pragma once
// The settings store: every remembered value of the program (the INI file's keys, the
// parameter list, the recipient list's checks), loaded and saved in one fixed order, and
// the data folder that holds the INI file and the side files.
//
// Usage by the main window:
//   SettingsStore store(DataLocations::fromSystem());
//   store.load({.styleFromCommandLine = argStyle.has_value()}, desktopRect);
//   ... apply store.values (Settings) to the window; features read/write store.values ...
//   ... at close (after releasing the database lock):
//   if (auto r = store.save(sideFiles); !r) showError(r.error());  // keep the window open
// Side files read later at start ($RNK_Name.Txt, $SMTPPass_Code, $MSK_List.Txt,
// $MailBody.rtf) use readTextLines / ensureFileExists / readBinaryFile (SideFiles.h) on
// sideFilePath(store.MyAppDataPath, ...). The switch between individual and common
// settings is in SettingsSwitch.h.

#include "core/base/Result.h"
#include "core/settings/DataFolder.h"
#include "core/settings/DatabaseTarget.h"
#include "core/settings/IniFile.h"
#include "core/settings/Layout.h"
#include "core/settings/ParameterList.h"
#include "core/settings/SideFiles.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace pv::settings {

// At most this many file-list column widths are kept ([sListView] ColumnW1 ...).
inline constexpr int kMaxListColumnWidths = 17;

struct LoadOptions {
    // A style number was given on the command line: [Condition] Theme is not read and
    // StyleNum stays 0 (so the close writes 0 unless a theme action changes it).
    bool styleFromCommandLine = false;
};

// Every key's live value, named after the window field that holds it. Defaults are the
// values of a first start.
struct Settings {
    // [Window]
    WindowRect windowRect{50, 50, 640, 480}; // Left, Top, Width, Height
    bool windowSizeStored = false;           // Width and Height came from the file
    int panel1Height = 300;                  // at least 10
    bool treeViewSW = true;                  // ToolButton22 down
    int treeViewWidth = 160;                 // below 10 read as 160
    // [LWindow]
    int LstWidth = 640;
    int LstHeight = 240;
    // [Condition]
    int StyleNum = 0; // Theme, 0-4
    int MLFilterIdx = 0;
    QString MLRead_Path;
    QString MLStore_Path;
    bool tab1Visible = false; // TAB1_Visible
    bool tab3Visible = false; // TAB3_Visible
    ParameterList parameters; // the 25 rows of ValueListEditor1
    bool ReconnectFlg = true; // Reconnect row == "1", fixed at start only
    QString fontName = QStringLiteral("Meiryo UI");
    int fontSize = 9;
    int fontColor = 0;   // signed 32-bit Windows colour; write 0 for the colour box's first entry
    int vStyleNum = 0;   // ViewStyleNum 0-3
    bool mskFlg = false; // MSKFlg, CheckBox1
    bool Home_ShowFlg = true;  // HomeFlg
    QString Home_HolderPath;   // HomePath (written as "HomePATH")
    QString Backup_HolderPath; // BUPath
    QString LData_Path;        // LDPath
    bool chkBx8 = false;
    bool chkBx9 = false;
    int rGroup4 = 0;          // RGroup4 0-3
    int DSelRGIdx = 0;        // DSelctRGroup1 0-1
    int DBLstFrmFontSize = 8; // DLstFrmFntSize
    // [MailDB]
    QString Ldb_Host1 = QStringLiteral("localhost"); // Server; empty: embedded database
    QString Ldb_Path1;                               // DBPath
    // User: the server connection's user name (its password is kept in the Secret Service,
    // never here).
    QString Ldb_User1 = QStringLiteral("SYSDBA");
    // The database in force; setDatabase is the one place host and path change after load.
    DatabaseTarget databaseTarget() const { return {Ldb_Host1, Ldb_Path1, Ldb_User1}; }
    void setDatabase(const QString& host, const QString& path) {
        Ldb_Host1 = host;
        Ldb_Path1 = path;
    }
    // [DBGrid]
    GridLayout grid;
    bool gridLayoutWasReset = false; // set by load when the reset rule applied
    // [sListView]
    int sColumnNum = 16;     // ColumnNum, 0 read as 16; written back unchanged
    QList<int> sColumnWidth; // ColumnW1 ... (at most 17)
    // [Connection]
    int mailerIndx = 0; // MailerIndx 0 Outlook, 1 Thunderbird
    QString ExchangerAccountStr;
    int mailTabIndx = 0; // Mail_Tabindx
    QString My_MailAddressStr;
    QString Msg_FromNameStr;
    QString SMTP_HostStr = QStringLiteral("localhost");
    QString SMTP_PortStr = QStringLiteral("25");
    QString SMTP_UserStr;
    int mailEncode = 0; // Mail_Encode 0 iso-2022-jp, 1 utf-8
    QString My_MailSubjectStr;
    // $MailAddressList.txt and [ADCondition] ADRS0 ...
    QStringList recipients;
    QList<bool> recipientChecked; // one per recipient line

    // Reads every key in the load order. desktop is the work area the window is placed
    // fully inside (nullopt: no correction). The recipient list is read from
    // $MailAddressList.txt in dataFolder (an empty dataFolder skips it).
    void load(const IniFile& ini, const QString& dataFolder, const LoadOptions& options,
              const std::optional<WindowRect>& desktop);

    // Writes every key in the save order. Sets Home_ShowFlg to true on the way, as HomeFlg is
    // always written as 1.
    void save(IniFile& ini);

    // True when some recipient line is unchecked (Button17 then reads "全選択").
    bool anyRecipientUnchecked() const;
};

// Contents of the side files written at the close after the INI file (each on its own,
// a failure of one not stopping the others).
struct SideFileContents {
    QStringList rnkNames;                  // $RNK_Name.Txt, identifier history
    QStringList maskLines;                 // $MSK_List.Txt
    std::optional<QByteArray> mailBodyRtf; // $MailBody.rtf (nullopt: leave the file alone)
};

// The store as the main window holds it: data folder, settings file, live values and the
// write-at-close flag.
class SettingsStore {
public:
    explicit SettingsStore(DataLocations locations);

    const DataLocations& locations() const { return m_locations; }

    // Resolves the data folder and IniFilePath, reads the INI file (a missing or unreadable
    // file gives the defaults) and sets common_ConfigFlg. Returns the read error, if any,
    // only for information: the defaults are in force either way.
    Result<void> load(const LoadOptions& options, const std::optional<WindowRect>& desktop);

    // Nothing when common_ConfigFlg is false. Otherwise the INI file (read again, so keys
    // written meanwhile by others stay), then the side files. A failed INI write returns the
    // error naming the file and skips the side files; side-file failures are ignored.
    Result<void> save(const SideFileContents& sideFiles);

    // Points the store at another data folder (after a settings switch).
    void setDataFolder(const QString& folder);

    Settings values;
    QString MyAppDataPath; // the data folder
    QString IniFilePath;
    bool common_ConfigFlg = false;

private:
    DataLocations m_locations;
};

// [Condition] Theme of the settings file this start would use (for the splash window, which
// shows the chosen style before the main window loads the settings); 0 when unset or not 0-4.
int readStoredTheme(const DataLocations& locations);

} // namespace pv::settings
