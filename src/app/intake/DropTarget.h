#pragma once
// DropEmptyTarget1: the drop target on Panel1. It accepts local files (text/uri-list) and,
// where the platform offers them, virtual files (FileGroupDescriptorW with FileContents);
// while a drag is over the panel the hint label Label9 shows instead of the text view.

#include "core/intake/IntakeFlow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QMimeData;
class QStackedWidget;
class QWidget;

namespace pv::app {

// True when data offers files this target takes.
bool dropOffersFiles(const QMimeData* data);

// The dropped items, their content taken out of data at once (data lives only as long as
// the drop event). Local files keep being read from disk.
QList<pv::intake::DropItem> dropItemsFromMime(const QMimeData* data);

class DropTarget : public QObject {
    Q_OBJECT
public:
    // panel receives the drag events (also from the given children); stack/hint: the
    // upper region's stack and its hint label.
    DropTarget(QWidget* panel, QStackedWidget* stack, QWidget* hint,
               const QList<QWidget*>& children, QObject* parent = nullptr);

    // Refuses drags while it returns true (a flow is running).
    std::function<bool()> busy;
    // Runs the drop flow on the items (called after the drop event has returned).
    std::function<void(QList<pv::intake::DropItem>)> dropped;

    void DropEmptyTarget1Enter(QEvent* event);
    void DropEmptyTarget1DragOver(QEvent* event);
    void DropEmptyTarget1Leave();
    void DropEmptyTarget1Drop(QEvent* event);

    bool hintShown() const { return m_hinting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHint();
    void restore();

    QWidget* m_panel;
    QStackedWidget* m_stack;
    QWidget* m_hint;
    QPointer<QWidget> m_before; // the stack's page before the drag came
    bool m_hinting = false;
};

} // namespace pv::app
