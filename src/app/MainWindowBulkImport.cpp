// The main window's bulk import: the dialog opened by ファイル → "フォルダーから一括取り込み…",
// writing to the database in use with the window's own accounts, log in the data folder.
#include "app/MainWindow.h"
#include "app/bulkimport/BulkImportDialog.h"
#include "app/storedlist/StoredListPresenter.h"

#include <QDir>

namespace pv::app {

void TFrmPostvault::buildBulkImport() {
    pv::bulkimport::BulkImportControls c;
    c.window = this;
    c.action = action(QStringLiteral("BulkImport"));

    pv::bulkimport::BulkImportHooks h;
    h.connectionParams = [this] { return m_session.connectionParams(); };
    h.mailAccounts = [this] { return parameters().mailAccounts(); };
    h.dataFolder = [this] { return store().MyAppDataPath; };
    h.homeFolder = [] { return QDir::homePath(); };
    h.setStatus = [this](const QString& text) { setStatusText(2, text); };
    // An open list is read again, so the imported messages show in it.
    h.imported = [this] {
        if (m_storedList->listOpen()) m_storedList->OpenStoredList();
    };
    m_bulkImport = new pv::bulkimport::BulkImportDialog(c, std::move(h));
}

} // namespace pv::app
