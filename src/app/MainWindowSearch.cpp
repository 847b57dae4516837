// The main window's search: the DBSelect action runs the search dialog part over hooks into
// the window; OK narrows the stored-message list part with the dialog's filter.
#include "app/MainWindow.h"
#include "app/backup/BackupView.h"
#include "app/prompt/Prompt.h"
#include "app/search/SearchDialog.h"
#include "app/storedlist/StoredListPresenter.h"

#include <QAction>
#include <QTabWidget>

namespace pv::app {

SearchDialogHooks TFrmPostvault::searchHooks() {
    SearchDialogHooks h;
    h.applyFilter = [this](const pv::search::SearchFilter& filter) {
        m_storedList->search(filter);
    };
    h.listOpen = [this] { return m_storedList->listOpen(); };
    h.openList = [this] { m_storedList->DBConnectExecute(); };
    h.setSearchChecked = [this](bool on) {
        QAction* search = action(QStringLiteral("DBSelect"));
        if (search->isCheckable()) search->setChecked(on);
    };
    h.setMainStaysOnTop = [this](bool on) {
        if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on) return;
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        show();
    };
    h.showListPage = [this] { PageControl1->setCurrentIndex(PageControl1->count() - 1); };
    return h;
}

void TFrmPostvault::buildSearch() {
    connect(action(QStringLiteral("DBSelect")), &QAction::triggered, this,
            [this] { DBSelectExecute(partContext(), searchHooks(), this); });
}

} // namespace pv::app
