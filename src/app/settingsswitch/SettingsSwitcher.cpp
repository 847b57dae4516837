/*
 * Runs the change between individual and common settings and applies its outcome to the running
 * program. The direction follows from the store's locations; the core function does the work and
 * asks back through the hooks built here. Its result then updates the database path, the messages
 * shown and the data folder, in that order, before the caller learns whether a restart is needed.
 */
#include "app/settingsswitch/SettingsSwitcher.h"

#include "app/prompt/Prompt.h"
#include "app/session/Session.h"
#include "core/send/PasswordFile.h"
#include "core/settings/SettingsSwitch.h"
#include "core/store/DatabaseCheck.h"

#include <QTimer>
#include <QWidget>
#include <optional>

namespace pv::ui {
namespace {

// The SMTP password file's key in the Secret Service follows the file to its new folder.
pv::settings::FileSecretHooks passwordKeyHooks() {
    pv::settings::FileSecretHooks h;
    h.copy = pv::send::copyFileKey;
    h.drop = pv::send::dropFileKey;
    return h;
}

} // namespace

SettingsSwitcher::SettingsSwitcher(PartContext& context, SettingsSwitchHooks hooks)
    : m_ctx(context), m_hooks(std::move(hooks)) {}

QString SettingsSwitcher::caption() const {
    return pv::settings::switchButtonCaption(m_ctx.session().store().locations());
}

bool SettingsSwitcher::run(QWidget* parent) {
    using namespace pv::settings;
    SettingsStore& store = m_ctx.session().store();
    // Any answer other than Yes or No counts as Cancel for the core function.
    const AskFunction ask = [this, parent](const Question& q) {
        switch (m_ctx.prompt().question(
            parent, q.text, q.defaultYes ? pv::app::Answer::Yes : pv::app::Answer::No)) {
        case pv::app::Answer::Yes:
            return pv::settings::Answer::Yes;
        case pv::app::Answer::No:
            return pv::settings::Answer::No;
        default:
            return pv::settings::Answer::Cancel;
        }
    };
    SwitchResult r;
    if (individualSettingsInUse(store.locations())) {
        // A moved database must still hold what it held: count before, check after.
        const DatabaseTarget db = m_ctx.session().settings().databaseTarget();
        const bool embedded = db.embedded();
        // Stays empty when the count cannot be read, for example with no open connection; the
        // check below then has nothing to compare with.
        std::optional<qint64> before;
        if (embedded && !db.path.isEmpty())
            if (auto n = m_ctx.session().storedMessageCount()) before = *n;
        SwitchHooks hooks;
        hooks.ask = ask;
        hooks.releaseDataFolder = m_hooks.releaseDataFolder;
        // Captures the count by value. With 120 messages before, a copy holding 120 passes and one
        // holding 119 fails; without an earlier count, being readable is enough.
        hooks.databaseUsable = [before](const QString& path) {
            const auto n = pv::store::storedMessageCountAt(path);
            return n && (!before || *n == *before);
        };
        hooks.secrets = passwordKeyHooks();
        r = switchToCommon(store.locations(), store.MyAppDataPath, embedded ? db.path : QString(),
                           store.common_ConfigFlg, hooks);
        // The path is compared with the copy taken before the switch; a server database keeps its
        // setting.
        if (embedded && r.databasePath != db.path)
            m_ctx.session().settings().setDatabase(db.host, r.databasePath);
    } else {
        r = switchToIndividual(store.locations(), store.MyAppDataPath, ask, passwordKeyHooks());
    }
    for (const QString& e : r.errors)
        m_ctx.prompt().error(parent, e);
    for (const QString& n : r.notes)
        m_ctx.prompt().information(parent, n);
    if (r.dataFolderChanged) store.setDataFolder(r.dataFolder);
    // Errors and notes have been shown by now, so a switch that needs no restart ends here and the
    // dialog can stay open.
    if (!r.restartRequired) return false;
    m_ctx.prompt().information(parent, kRestartText);
    return true;
}

} // namespace pv::ui
