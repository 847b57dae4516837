// The main window's database settings: the dialog "DB設定" behind DBFileSet and the
// connection check on the page "DB File処理", both over the window's connection, folder lock,
// settings and caption.
#include "app/MainWindow.h"
#include "app/dbsettings/DatabaseCheckPanel.h"
#include "app/dbsettings/DatabaseSettingsDialog.h"
#include "app/prompt/Prompt.h"
#include "app/storedlist/StoredListPresenter.h"
#include "core/dbsettings/ServicesFile.h"
#include "core/store/ConnectionRules.h"

#include <QAction>
#include <QBoxLayout>

namespace pv::app {

pv::dbsettings_ui::DatabaseHooks TFrmPostvault::databaseHooks() {
    pv::dbsettings_ui::DatabaseHooks h;
    h.prompt = []() -> Prompt& { return prompt(); };
    h.settings = [this]() -> pv::settings::Settings& { return values(); };
    h.dataFolder = [this] { return store().MyAppDataPath; };
    h.servicesPath = [] { return pv::dbsettings::defaultServicesPath(); };
    h.styleNum = [this] { return values().StyleNum; };
    h.connection = [this] { return m_session.connection(); };
    h.lock = [this]() -> pv::shell::FolderLock& { return m_session.lock(); };
    h.setCaption = [this](const QString& caption) { setWindowTitle(caption); };
    h.setDbConnectEnabled = [this](bool on) {
        action(QStringLiteral("DBConnect"))->setEnabled(on);
    };
    h.lockChanged = [this] { m_session.lockChanged(); };
    h.setStatus = [this](int panel, const QString& text) { setStatusText(panel, text); };
    h.closeStoredList = [this] { CloseStoredList(); };
    return h;
}

void TFrmPostvault::buildDatabaseSettings() {
    connect(action(QStringLiteral("DBFileSet")), &QAction::triggered, this,
            [this] { DBFileSetExecute(); });
    m_checkPanel = new pv::dbsettings_ui::DatabaseCheckPanel(TabSheet7, databaseHooks());
    if (auto* box = qobject_cast<QBoxLayout*>(TabSheet7->layout())) {
        box->addStretch();
        box->addWidget(m_checkPanel);
    }
}

void TFrmPostvault::DBFileSetExecute() {
    if (m_storedList->listOpen()) m_storedList->DBConnectExecute();
    auto* dialog = new pv::dbsettings_ui::TDBSetFrm(this, databaseHooks());
    DBSetFrm = dialog;
    dialog->exec();
    delete dialog;
    DBSetFrm = nullptr;
    (void)pv::store::SaveFormTitle(store().MyAppDataPath, windowTitle());
}

} // namespace pv::app
