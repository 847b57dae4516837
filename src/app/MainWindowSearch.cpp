// The main window's search: the DBSelect action runs the search dialog part over hooks into
#include "core/shell/LogCategories.h"
// the window; OK narrows the stored-message list part with the dialog's filter.
#include "app/MainWindow.h"
#include "app/backup/BackupView.h"
#include "app/prompt/Prompt.h"
#include "app/search/SearchDialog.h"
#include "app/storedlist/StoredListPresenter.h"
#include "core/search/SearchRunner.h"

#include <QAction>
#include <QTabWidget>

namespace pv::app {

SearchDialogHooks TFrmPostvault::searchHooks() {
    SearchDialogHooks h;
    h.applyFilter = [this](const pv::search::SearchFilter& filter) {
        if (!m_storedList->listOpen()) m_storedList->DBConnectExecute();
        pv::store::Connection* connection = m_session.connection();
        if (!m_storedList->listOpen() || !connection) return;
        // The body index hands the list its candidates when it can; the list's query
        // decides with the exact condition either way.
        if (!m_searchStatements)
            m_searchStatements = std::make_unique<pv::search::SearchStatements>();
        pv::search::SearchOptions options;
        options.statements = m_searchStatements.get();
        auto list = pv::search::listFilterFor(*connection, filter, options);
        if (!list)
            qCWarning(pv::log::search)
                << "search failed, the list uses the exact filter:" << list.error();
        else if (list->outcome.path == pv::search::SearchPath::Index)
            qCDebug(pv::log::search) << "index:" << list->outcome.candidates << "candidates";
        else
            qCDebug(pv::log::search) << "scan:" << list->outcome.scanReason;
        const pv::store::ListFilter narrowed = list ? list->filter : filter.filter;
        if (auto r = m_storedList->applyFilter(narrowed); !r)
            prompt().error(this, errorText(r.errorValue()));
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
