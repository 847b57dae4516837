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
    h.servicesPath = [] { return pv::dbsettings::defaultServicesPath(); };
    h.setCaption = [this](const QString& caption) { setWindowTitle(caption); };
    h.setDbConnectEnabled = [this](bool on) {
        action(QStringLiteral("DBConnect"))->setEnabled(on);
    };
    h.closeStoredList = [this] { CloseStoredList(); };
    return h;
}

void TFrmPostvault::buildDatabaseSettings() {
    connect(action(QStringLiteral("DBFileSet")), &QAction::triggered, this,
            [this] { DBFileSetExecute(); });
    m_checkPanel =
        new pv::dbsettings_ui::DatabaseCheckPanel(TabSheet7, partContext(), databaseHooks());
    if (auto* box = qobject_cast<QBoxLayout*>(TabSheet7->layout())) {
        box->addStretch();
        box->addWidget(m_checkPanel);
    }
}

void TFrmPostvault::DBFileSetExecute() {
    if (m_storedList->listOpen()) m_storedList->DBConnectExecute();
    auto* dialog = new pv::dbsettings_ui::TDBSetFrm(this, partContext(), databaseHooks());
    DBSetFrm = dialog;
    dialog->exec();
    delete dialog;
    DBSetFrm = nullptr;
    (void)pv::store::SaveFormTitle(store().MyAppDataPath, windowTitle());
}

} // namespace pv::app
