#pragma once
// Files beside the executable that the shell uses: the splash picture, the help
// manual, and the web view data folder name inside the data folder.

#include <QString>

namespace pv::shell {

inline const QString kApplicationTitle = QStringLiteral("Postvault管理");

// Folder of the running executable (QCoreApplication::applicationDirPath()).
QString executableFolder();
// "Postvault.jpg" beside the executable.
QString splashPicturePath();
// The help manual's contents page: "help/index.html" beside the executable (the build
// copies docs/manual there).
QString helpContentsPath();
// The help manual's keyword index page "help/keywords.html" beside the executable.
QString helpIndexPath();
// dataFolder + "/" + executable file name + ".WebView2": the HTML view's browser data.
QString webViewDataFolder(const QString& dataFolder);

} // namespace pv::shell
