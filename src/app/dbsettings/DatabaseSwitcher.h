#pragma once
// Runs a database switch for the window: the slow half (the target's lock and connection)
// on a worker thread while the event loop keeps the window alive, the rest on the GUI
// thread, then applies the outcome to the settings, the caption, DBConnect and the lock
// flags through hooks. Shared by the settings dialog and the connection check.

#include "app/session/PartContext.h"
#include "core/dbsettings/DatabaseSwitch.h"
#include "core/settings/Settings.h"

#include <functional>

class QWidget;

namespace pv::app {
class Prompt;
}

namespace pv::dbsettings_ui {

struct DatabaseHooks {
    std::function<QString()> servicesPath;
    std::function<void(const QString&)> setCaption;
    std::function<void(bool)> setDbConnectEnabled;
    // Leaves list mode: the list's open cursor must end before its connection moves.
    std::function<void()> closeStoredList;
    QString upgradeToolPath; // empty: found on the system
};

// The password source for a server connection of user on host: the password typed in the
// dialog when there is one, else the kept one (PV_DB_PASSWORD, then the Secret Service).
std::shared_ptr<const pv::store::PasswordSource>
passwordFor(const QString& user, const QString& host, const QString& typedPassword);

// Runs work on a worker thread and waits for it with the event loop running.
void runOffTheGuiThread(const std::function<void()>& work);

// The whole switch from the settings in force to chosen. Shows the outcome's messages.
pv::dbsettings::SwitchOutcome switchTo(QWidget* parent, pv::ui::PartContext& context,
                                       const DatabaseHooks& hooks,
                                       const pv::dbsettings::DatabaseChoice& chosen,
                                       const QString& user, const QString& typedPassword);

} // namespace pv::dbsettings_ui
