/*
 * Moves the session to another database, or to the same server database under other credentials.
 * switchTo chooses between two routes: an unchanged server database with a different user or a
 * typed password reopens the existing connection, and every other case goes through prepareSwitch
 * on a worker and finishSwitch back on the calling thread. Both routes wait in runOffTheGuiThread,
 * and settings, hooks and prompts are used only outside that wait.
 */
#include "app/dbsettings/DatabaseSwitcher.h"

#include "app/session/Session.h"

#include "app/prompt/Prompt.h"
#include "core/dbsettings/ServerPassword.h"

#include <QEventLoop>
#include <QThread>

namespace pv::dbsettings_ui {

using namespace pv::dbsettings;

std::shared_ptr<const pv::store::PasswordSource>
passwordFor(const QString& user, const QString& host, const QString& typedPassword) {
    if (!typedPassword.isEmpty())
        return std::make_shared<pv::store::FixedPasswordSource>(typedPassword);
    return std::make_shared<ServerPasswordSource>(user, host);
}

// The call returns only after work has ended, so work may capture the caller's locals by
// reference, as switchTo does. It must not touch widgets. Timers and queued events still run on
// the calling thread meanwhile.
void runOffTheGuiThread(const std::function<void()>& work) {
    QEventLoop loop;
    QThread* thread = QThread::create(work);
    // The signal comes from the worker, so quit is queued to this thread; even work that ends
    // before exec starts still ends the loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // Input to the window is held off meanwhile so nothing starts a second switch.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted shortly before the thread really ends, and deleting a running QThread
    // aborts the program.
    thread->wait();
    delete thread;
}

SwitchOutcome switchTo(QWidget* parent, pv::ui::PartContext& context, const DatabaseHooks& hooks,
                       const DatabaseChoice& chosen, const QString& user,
                       const QString& typedPassword) {
    pv::settings::Settings& v = context.settings();
    SwitchInputs in;
    in.before = {v.Ldb_Host1, v.Ldb_Path1};
    in.chosen = chosen;
    in.user = user;
    in.password = passwordFor(user, chosen.host, typedPassword);
    pv::store::Connection* conn = context.session().connection();
    const bool server = !pv::store::ApplyConnectionSettings(chosen.host, chosen.path).embedded;
    if (in.chosen == in.before && server && conn &&
        (user != v.Ldb_User1 || !typedPassword.isEmpty())) {
        // Same server database with another user or password: connect again with them.
        if (hooks.closeStoredList) hooks.closeStoredList();
        conn->close();
        // The session keeps the same Connection object; only its parameters change, between close
        // and open.
        conn->setParams(paramsForChoice(chosen, user, in.password));
        Result<void> opened;
        runOffTheGuiThread([&] { opened = conn->open(); });
        v.Ldb_User1 = user;
        SwitchOutcome out;
        out.settings = chosen;
        out.kind = opened ? SwitchKind::Switched : SwitchKind::ConnectFailed;
        out.caption = opened ? pv::store::ApplyConnectionSettings(chosen.host, chosen.path).caption
                             : kNoConnectionCaption;
        out.dbConnectEnabled = opened.ok();
        hooks.setCaption(out.caption);
        hooks.setDbConnectEnabled(out.dbConnectEnabled);
        if (!opened)
            context.prompt().error(
                parent,
                pv::app::withDetail(kCannotConnectServer, pv::fullErrorText(opened.errorValue())));
        return out;
    }
    if (!(in.chosen == in.before) && hooks.closeStoredList) hooks.closeStoredList();
    pv::shell::FolderLock& lock = context.session().lock();
    // Copied here so the worker gets a plain string; empty means no lock is held.
    const QString lockPath = lock.held() ? lock.path() : QString();
    std::unique_ptr<PreparedSwitch> prepared;
    context.setStatus(2, QStringLiteral("データベースに接続しています..."));
    runOffTheGuiThread([&] { prepared = prepareSwitch(in, lockPath); });
    context.setStatus(2, QString());

    UpgradeHooks upgrade;
    upgrade.toolPath = hooks.upgradeToolPath;
    // An empty user becomes SYSDBA for the upgrade only; in.user stays empty.
    upgrade.admin = {user.isEmpty() ? QStringLiteral("SYSDBA") : user, in.password};
    upgrade.askUpgrade = [&](const QString& question) {
        return context.prompt().question(parent, question, pv::app::Answer::Yes) ==
               pv::app::Answer::Yes;
    };
    // finishSwitch takes a reference, so a session without a connection passes this stand-by
    // object.
    pv::store::Connection none;
    SwitchOutcome out = finishSwitch(conn ? *conn : none, lock, std::move(prepared), upgrade);

    // The database written back is the one the outcome names, which need not be chosen.
    v.setDatabase(out.settings.host, out.settings.path);
    if (out.kind != SwitchKind::LockRefused) v.Ldb_User1 = user;
    if (out.kind != SwitchKind::Unchanged) {
        hooks.setCaption(out.caption);
        hooks.setDbConnectEnabled(out.dbConnectEnabled);
    }
    context.session().lockChanged();
    for (const QString& m : out.messages) {
        if (m == kUpgradeDone)
            context.prompt().information(parent, m);
        else
            context.prompt().error(parent, m);
    }
    return out;
}

} // namespace pv::dbsettings_ui
