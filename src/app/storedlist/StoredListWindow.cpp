/*
 * Holds the message grid in one window that is either a tab of the page control or a floating
 * window. dock and undock move it between the two, and closing hides it or docks it back, so the
 * same object serves every opening. The three callbacks are optional and tell the owner about
 * tearing off, closing and resizing.
 */
#include "app/storedlist/StoredListWindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace pv::storedlist {

TDBListFrm::TDBListFrm(QTabWidget* pageControl) : m_pageControl(pageControl) {
    setObjectName(QStringLiteral("DBListFrm"));
    setWindowTitle(kFloatingCaption);
    QFont f(QStringLiteral("Meiryo UI"));
    f.setPixelSize(11);
    setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setShowGrid(true);
    m_grid->setWordWrap(false);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setHighlightSections(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setFont(f);
    m_grid->verticalHeader()->setVisible(true); // the row indicator
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    layout->addWidget(m_grid);
    // A double click on the list's tab tears the window off.
    connect(m_pageControl->tabBar(), &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        // The index is -1 for a double click beside the tabs. tornOff runs while the window is
        // still docked, and the docked size is passed on as the floating size.
        if (index >= 0 && m_pageControl->widget(index) == this) {
            if (tornOff) tornOff();
            undock(width(), height());
        }
    });
}

void TDBListFrm::setModel(QAbstractItemModel* model) {
    m_grid->setModel(model);
}

// A hidden tab still has an index, so a list closed while docked counts as docked, and dock only
// has to show its tab again.
bool TDBListFrm::docked() const {
    return m_pageControl->indexOf(const_cast<TDBListFrm*>(this)) >= 0;
}

void TDBListFrm::dock() {
    if (!docked()) {
        setWindowFlags(Qt::Widget);
        m_pageControl->addTab(this, kDockedCaption);
    }
    const int i = m_pageControl->indexOf(this);
    m_pageControl->setTabVisible(i, true);
    setWindowTitle(kDockedCaption);
    show();
    m_pageControl->setCurrentIndex(m_pageControl->count() - 1);
}

void TDBListFrm::undock(int w, int h) {
    const int i = m_pageControl->indexOf(this);
    if (i >= 0) m_pageControl->removeTab(i);
    // removeTab leaves the widget alive. The main window becomes its parent, and Qt::Window makes
    // it a separate window all the same. Changing the parent hides a widget, hence the show()
    // below.
    setParent(m_pageControl->window(), Qt::Window);
    setWindowTitle(kFloatingCaption);
    if (w > 0 && h > 0) resize(w, h);
    show();
}

void TDBListFrm::closeEvent(QCloseEvent* event) {
    // Asked only while floating, because the callback may use up its answer.
    if (!docked() && dockBackOnClose && dockBackOnClose()) {
        dock();
        event->ignore();
        return;
    }
    // Closing only hides the window; it lives until the program ends.
    if (docked()) {
        const int i = m_pageControl->indexOf(this);
        m_pageControl->setTabVisible(i, false);
    }
    hide();
    event->accept();
}

void TDBListFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A docked size comes from the page control and must not replace the remembered floating size.
    if (!docked() && isWindow() && floatingResized) floatingResized(width(), height());
}

} // namespace pv::storedlist
