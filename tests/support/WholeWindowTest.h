#pragma once
// Before each test function of a test of the whole window (TFrmPostvault): fresh data folders
// with a settings file of its own, the scripted prompt answering every box and dialog, and a
// restart that starts nothing. Header only: just the tests that link the window include it.

#include "ScriptedPrompt.h"
#include "WindowTestFolders.h"
#include "app/MainWindow.h"
#include "app/prompt/Prompt.h"

#include <memory>

namespace pvtest {

// False when the folders cannot be made (folders->error() says why).
inline bool startWholeWindowTest(std::unique_ptr<WindowTestFolders>& folders,
                                 ScriptedPrompt& prompt, const QString& iniName,
                                 const QStringList& extraFolders = {},
                                 const QList<IniValue>& extraValues = {}) {
    folders = std::make_unique<WindowTestFolders>();
    if (!folders->setUp(iniName, extraFolders, extraValues)) return false;
    prompt = ScriptedPrompt();
    pv::app::setPrompt(&prompt);
    pv::app::TFrmPostvault::setRestartLauncher([] {});
    return true;
}

// The database of w started as the program starts it after the window (connection,
// structure check, caption, DBConnect, the start-up's messages); its connection, open or not.
inline pv::store::Connection& startDatabase(pv::app::TFrmPostvault& w) {
    return *w.startSession().connection();
}

} // namespace pvtest
