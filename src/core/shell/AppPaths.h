#pragma once
// Where the program finds its own files: the splash picture, the help manual, the icon and
// the command line's commands module. One rule for all of them, relative to the running
// executable, so the program works where it was built and where it was installed:
// - installed (cmake --install, the .deb): the executable in PREFIX/bin, the files in
//   PREFIX/share/postvault (help/, Postvault.jpg), the icons in PREFIX/share/icons/hicolor,
//   the module in PREFIX/lib.../postvault (the install folders of this build, as paths
//   relative to the executable's folder);
// - the build tree (and a copied folder): everything beside the executable.
// The installed place is tried first, then the folder of the executable; a file found in
// neither gets the path beside the executable (so a message names a real place). Each look-up
// is written to the logging category "pv.paths" (debug).

#include <QString>

namespace pv::shell {

inline const QString kApplicationTitle = QStringLiteral("Postvault管理");
// The desktop entry's, the metainfo's and the icon's name.
inline const QString kApplicationId = QStringLiteral("com.kirvane.Postvault");

// Folder of the running executable (QCoreApplication::applicationDirPath()).
QString executableFolder();

// The install folders relative to the executable's folder, as this build installs them.
struct InstallLayout {
    QString dataFolder;    // "../share/postvault"
    QString iconFolder;    // "../share/icons/hicolor"
    QString modulesFolder; // "../lib/postvault"
    static InstallLayout ofThisBuild();
};

// The first existing of exeFolder/installedFolder/relative and exeFolder/relative, else the
// latter.
QString findProgramFile(const QString& exeFolder, const QString& installedFolder,
                        const QString& relative);

// A file of the program's data: "help/index.html", "Postvault.jpg".
QString programDataFile(const QString& relative);
// "Postvault.jpg" (share/postvault when installed, else beside the executable).
QString splashPicturePath();
// The help manual's contents page "help/index.html" (the build copies docs/manual there).
QString helpContentsPath();
// The help manual's keyword index page "help/keywords.html".
QString helpIndexPath();
// The scalable application icon: hicolor/scalable/apps/<id>.svg, or <id>.svg beside the
// executable.
QString applicationIconPath();
// The command line's module "postvault-cli-commands.so" (lib/postvault when installed).
QString commandsModulePath();
// dataFolder + "/" + executable file name + ".WebView2": the HTML view's browser data.
QString webViewDataFolder(const QString& dataFolder);

} // namespace pv::shell
