#pragma once
// The life of the desktop program: the single-instance guard, the splash, the main
// window and the data module in order, the 1000 ms splash wait, the message loop and
// the restart.

class QCoreApplication;
class QWidget;
class QString;

namespace pv::app {

// Sets up what must precede the application object (the web view's sandbox when run as
// root, shared GL contexts for the web view).
void prepareProcess();
// Icon theme search path and theme, after the application object exists.
void setupIconTheme();
// Loads Qt's own Japanese translations (standard dialogs and message box buttons).
void installQtTranslations(QCoreApplication& app);
// Brings forward a top-level window with this title (restored when minimised).
bool raiseWindowWithTitle(const QString& title);

// The whole run; returns the process exit code.
int runApplication(int argc, char** argv);

} // namespace pv::app
