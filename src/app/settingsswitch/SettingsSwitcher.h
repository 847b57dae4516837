#pragma once
// The switch between individual and common settings in the window (the version dialog's
// Button1): core's switchToCommon / switchToIndividual with their questions through the
// prompt, a moved embedded database checked to hold what it held, the SMTP password key
// following its file, and the restart a switch needs.

#include "app/session/PartContext.h"

#include <QString>
#include <functional>

class QWidget;

namespace pv::ui {

struct SettingsSwitchHooks {
    std::function<void()> releaseDataFolder; // database, folder lock, web profile let go
    std::function<void()> restartProgram;    // run after the dialog closed
};

class SettingsSwitcher {
public:
    SettingsSwitcher(PartContext& context, SettingsSwitchHooks hooks);

    // The button's caption for the settings in use.
    QString caption() const;
    // Runs the switch with parent's boxes; true when the program restarts (the dialog
    // closes; the restart runs from the event loop).
    bool run(QWidget* parent);

private:
    PartContext& m_ctx;
    SettingsSwitchHooks m_hooks;
};

} // namespace pv::ui
