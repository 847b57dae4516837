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
    h.homeFolder = [] { return QDir::homePath(); };
    // An open list is read again, so the imported messages show in it.
    h.imported = [this] {
        if (m_storedList->listOpen()) m_storedList->OpenStoredList();
    };
    m_bulkImport = new pv::bulkimport::BulkImportDialog(c, partContext(), std::move(h));
}

} // namespace pv::app
