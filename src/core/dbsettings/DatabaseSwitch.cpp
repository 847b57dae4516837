/*
 * Moves the program from one database to another in two phases. prepareSwitch works on a separate
 * probe connection and a new folder lock, leaving the current connection and lock alone.
 * finishSwitch takes over that PreparedSwitch, offers a format upgrade on the probe, then repoints
 * the program's connection and exchanges the locks. The result is a SwitchOutcome with the
 * settings, caption and messages to show. switchDatabase runs both phases in a row, and
 * checkConnection merely tests a set of parameters.
 */
#include "core/dbsettings/DatabaseSwitch.h"

#include <QDir>
#include <QFileInfo>

namespace pv::dbsettings {

namespace {

// Builds the path for comparison with the current lock; it takes no lock.
QString lockPathFor(const QString& databaseFile) {
    return QFileInfo(databaseFile).absolutePath() + QLatin1Char('/') + shell::kLockFileName;
}

} // namespace

// The probe and the final connection both get their parameters here, so they are sure to address
// the same target.
store::ConnectionParams paramsForChoice(const DatabaseChoice& choice, const QString& user,
                                        std::shared_ptr<const store::PasswordSource> password,
                                        int connectTimeoutSeconds) {
    auto p = store::connectionParamsFor(store::ApplyConnectionSettings(choice.host, choice.path),
                                        user, std::move(password));
    p.connectTimeoutSeconds = connectTimeoutSeconds;
    return p;
}

QString upgradeQuestion(const QString& databaseName) {
    return QStringLiteral("【データベース名】：\r\n") + databaseName.trimmed() +
           QStringLiteral("\r\nFirebird 5.0 バージョンに更新しますか?");
}

std::unique_ptr<PreparedSwitch> prepareSwitch(const SwitchInputs& in,
                                              const QString& currentLockPath) {
    auto p = std::make_unique<PreparedSwitch>();
    p->inputs = in;
    p->target = store::ApplyConnectionSettings(in.chosen.host, in.chosen.path);
    // Nothing to prepare. finishSwitch repeats this comparison before it looks at the probe, so
    // the null probe is not mistaken for a failed connection.
    if (in.chosen == in.before) return p;
    if (p->target.embedded && !in.chosen.path.isEmpty()) {
        const QString wanted = lockPathFor(in.chosen.path);
        if (!currentLockPath.isEmpty() &&
            QFileInfo(wanted).absoluteFilePath() == QFileInfo(currentLockPath).absoluteFilePath()) {
            // Both databases lie in the same folder, so the lock already held covers the new one
            // and must survive the switch. If the folder does not exist, no lock is tried and the
            // probe's open decides.
            p->keepOldLock = true;
        } else if (QFileInfo(in.chosen.path).absoluteDir().exists() &&
                   !p->newLock.take(in.chosen.path)) {
            p->lockRefused = true;
            return p;
        }
    }
    p->probe = std::make_unique<store::Connection>(
        paramsForChoice(in.chosen, in.user, in.password, in.connectTimeoutSeconds));
    if (auto r = p->probe->open(); !r) {
        p->connectError = r.error();
        // A null probe is how finishSwitch learns that the target could not be opened.
        p->probe.reset();
    }
    return p;
}

SwitchOutcome finishSwitch(store::Connection& conn, shell::FolderLock& lock,
                           std::unique_ptr<PreparedSwitch> p, const UpgradeHooks& upgrade) {
    SwitchOutcome out;
    // Refers into p, which this function owns until it returns.
    const SwitchInputs& in = p->inputs;
    if (in.chosen == in.before) {
        out.kind = SwitchKind::Unchanged;
        out.settings = in.before;
        out.caption = store::ApplyConnectionSettings(in.before.host, in.before.path).caption;
        return out;
    }
    if (p->lockRefused) {
        // Nothing has changed yet: the old connection and lock stay as they are.
        out.kind = SwitchKind::LockRefused;
        out.settings = in.before;
        out.caption = store::ApplyConnectionSettings(in.before.host, in.before.path).caption;
        out.messages << kLockRefused;
        return out;
    }
    const auto params = paramsForChoice(in.chosen, in.user, in.password, in.connectTimeoutSeconds);
    // Call this only after conn has been closed, so that the old folder stays guarded while its
    // database is in use. After the swap, newLock holds the old folder's lock, and releasing it
    // frees that folder.
    auto moveLock = [&] {
        if (p->keepOldLock) return;
        if (p->newLock.held()) {
            lock.swap(p->newLock);
            p->newLock.release(); // the old folder's lock
        } else {
            lock.release(); // a server target: no local folder to guard
        }
    };
    if (!p->probe) {
        // The settings name the target (as the user chose); the program's connection is
        // closed so nothing is stored into the old database under the new caption.
        conn.close();
        conn.setParams(params);
        moveLock();
        out.kind = SwitchKind::ConnectFailed;
        out.settings = in.chosen;
        out.caption = kNoConnectionCaption;
        out.dbConnectEnabled = false;
        out.messages << (p->target.embedded ? kCannotConnect : kCannotConnectServer) +
                            QStringLiteral("\r\n") + p->connectError;
        return out;
    }
    // The structure check on the opened target, with its upgrade question.
    if (auto format = store::readDatabaseFormat(*p->probe);
        format &&
        (upgrade.needsUpgrade ? upgrade.needsUpgrade(*format)
                              : store::CheckDatabaseFormat(*format)) &&
        upgrade.askUpgrade && upgrade.askUpgrade(upgradeQuestion(format->databaseName))) {
        // The upgrade runs only if the format could be read, needs it, and the user was asked and
        // agreed. A failed upgrade just adds a message; the switch still goes on.
        const auto done = store::upgradeDatabase(*p->probe, upgrade.toolPath, upgrade.admin);
        if (done.result) {
            out.upgraded = true;
            out.messages << kUpgradeDone;
        } else {
            out.messages << store::kUpgradeFailed + QStringLiteral("\r\n") + done.result.error();
        }
    }
    conn.close();
    conn.setParams(params);
    auto opened = conn.open();
    p->probe.reset();
    moveLock();
    out.settings = in.chosen;
    if (!opened) {
        // The target opened as a probe but not here. The chosen settings and the moved lock stay,
        // and there is no return to the old database.
        out.kind = SwitchKind::ConnectFailed;
        out.caption = kNoConnectionCaption;
        out.dbConnectEnabled = false;
        out.messages << kCannotConnect + QStringLiteral("\r\n") + opened.error();
        return out;
    }
    out.kind = SwitchKind::Switched;
    out.caption = p->target.caption;
    return out;
}

SwitchOutcome switchDatabase(store::Connection& conn, shell::FolderLock& lock,
                             const SwitchInputs& in, const UpgradeHooks& upgrade) {
    // An empty path tells prepareSwitch that no lock is held, so it cannot choose to keep one.
    return finishSwitch(conn, lock, prepareSwitch(in, lock.held() ? lock.path() : QString()),
                        upgrade);
}

Result<void> checkConnection(const store::ConnectionParams& params) {
    store::Connection probe(params);
    auto r = probe.open();
    probe.close();
    return r;
}

} // namespace pv::dbsettings
