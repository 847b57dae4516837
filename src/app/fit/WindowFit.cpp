#include "app/fit/WindowFit.h"

#include <QEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>

namespace pv::app {

WindowFit::WindowFit(const WindowFitControls& controls, QObject* parent)
    : QObject(parent), m_c(controls) {
    m_c.window->installEventFilter(this);
    if (m_c.attachments) m_c.attachments->installEventFilter(this);
}

bool WindowFit::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((watched == m_c.window && (type == QEvent::Resize || type == QEvent::Show)) ||
        (watched == m_c.attachments && type == QEvent::FontChange))
        fit();
    return QObject::eventFilter(watched, event);
}

int WindowFit::lowerPaneMinimum() const {
    // The tabs, one grid row of the list (icon and name lines) and the frames around it.
    const int tabs = m_c.pages ? m_c.pages->tabBar()->sizeHint().height() : 0;
    int row = 0;
    if (m_c.attachments) {
        // A grid cell as the attachment list lays it out (icon and up to three lines of the
        // name), also before the first message has set the list's grid.
        const int line = m_c.attachments->fontMetrics().height();
        row = std::max(m_c.attachments->gridSize().height(), 32 + 3 * line + 8);
    }
    return tabs + row + 16;
}

void WindowFit::fit() {
    QMainWindow* w = m_c.window;
    if (m_c.bandBar && m_c.fontBar && !m_c.fontBar->isFloating() &&
        w->toolBarArea(m_c.fontBar) == Qt::TopToolBarArea) {
        // Side by side only when both bars fit whole beside each other.
        const int needed = m_c.bandBar->sizeHint().width() + m_c.fontBar->sizeHint().width() + 8;
        const bool ownRow = w->width() < needed;
        if (ownRow != w->toolBarBreak(m_c.fontBar)) {
            if (ownRow)
                w->insertToolBarBreak(m_c.fontBar);
            else
                w->removeToolBarBreak(m_c.fontBar);
        }
    }
    if (m_c.lowerPane) m_c.lowerPane->setMinimumHeight(lowerPaneMinimum());
}

} // namespace pv::app
