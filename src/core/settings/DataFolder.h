#pragma once
// Where the settings live: the per-user, all-users and "config beside the executable"
// folders, the choice among them at start, and the settings file name.

#include <QString>

namespace pv::settings {

// The folder name joined to the system data folders.
inline constexpr char kVendorFolder[] = "Kirvane/PostvaultDB";

// Environment variables that redirect the folders (tests, portable installs). Each names the
// finished folder, so POSTVAULT_USER_DATA_DIR replaces "~/.local/share/Kirvane/PostvaultDB"
// as a whole. An empty variable counts as unset.
inline constexpr char kEnvUserDataDir[] = "POSTVAULT_USER_DATA_DIR";
inline constexpr char kEnvCommonDataDir[] = "POSTVAULT_COMMON_DATA_DIR";
inline constexpr char kEnvExeDir[] = "POSTVAULT_EXE_DIR";

// The three candidate folders and the executable's name. perUserFolder or commonFolder is
// empty when the system could not tell us the folder.
struct DataLocations {
    QString perUserFolder; // XDG data home (~/.local/share) + kVendorFolder
    QString commonFolder;  // /var/lib + kVendorFolder
    QString exeFolder;     // the folder of the executable
    QString exeName;       // file name of the executable, e.g. "postvault"

    // From the running program (QCoreApplication) and the environment variables above.
    static DataLocations fromSystem();
    // From an executable path, with the environment variables above honoured.
    static DataLocations forExecutable(const QString& exePath);

    // The "config" folder beside the executable. Folder names are compared without regard
    // to case, so an existing "Config" is found; otherwise exeFolder + "/config".
    QString configFolder() const;
};

enum class DataFolderKind { PerUser, Common, Config };

struct DataFolderChoice {
    QString path;
    DataFolderKind kind = DataFolderKind::Config;
};

// The data folder for this start, the same for the window and the command line: the per-user
// folder when it exists, else the all-users one when it exists, else "config" beside the
// executable when it exists (a portable copy), else the per-user folder, which the first
// start of the window creates (on this system the first start is the installation).
// "config" is also taken when the system could not name the per-user or all-users folder.
// Nothing is created or probed here, so a read-only command leaves the disk alone.
DataFolderChoice resolveDataFolder(const DataLocations& locations);

// Creates folder with every missing parent, each new level readable by its owner only
// (0700). An existing folder is left as it is. False when it cannot be created.
bool createPrivateFolder(const QString& folder);

// A per-user or portable data folder of this user's own that others may read or enter (an
// older version made it with the default mode) is made owner-only (0700) again. The
// all-users folder, a folder of another owner, a folder with the sticky bit (a shared
// temporary folder) and the home folder are left as they are. True when the folder is
// owner-only afterwards (or there is none).
bool restrictOwnDataFolder(const DataFolderChoice& choice);

// The settings file's name: the executable's name with its extension replaced by ".ini"
// ("postvault" -> "postvault.ini", "Postvault.exe" -> "Postvault.ini").
QString settingsFileName(const QString& exeName);

// The path of name inside folder. Like the Windows file system, an existing file whose name
// differs only in letter case is found (a "Postvault.ini" copied from Windows is used by
// "postvault"); otherwise folder + "/" + name.
QString filePathInFolder(const QString& folder, const QString& name);

// filePathInFolder(dataFolder, settingsFileName(exeName)).
QString iniFilePath(const QString& dataFolder, const QString& exeName);

// True when a folder exists at path.
bool folderExists(const QString& path);

// True when a new entry can be created in folder (tried, then removed again).
bool canCreateIn(const QString& folder);

} // namespace pv::settings
