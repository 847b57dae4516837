#pragma once
// Keeps the main window usable at any size, from the default 640 x 480 up: the font bar
// moves to a row of its own when the menu band leaves it too little room (instead of
// hiding behind the bar's extension button), and the lower pane keeps room for the page
// tabs and one row of attachment icons with their names.

#include <QObject>

class QListWidget;
class QMainWindow;
class QSplitter;
class QTabWidget;
class QToolBar;
class QWidget;

namespace pv::app {

struct WindowFitControls {
    QMainWindow* window = nullptr;
    QToolBar* bandBar = nullptr; // the bar carrying the menu bar
    QToolBar* fontBar = nullptr; // follows the band bar on its row when there is room
    QSplitter* splitter = nullptr;
    QWidget* lowerPane = nullptr;       // the splitter's second pane
    QTabWidget* pages = nullptr;        // the page control inside it
    QListWidget* attachments = nullptr; // a list whose one row must stay visible
};

class WindowFit : public QObject {
    Q_OBJECT
public:
    explicit WindowFit(const WindowFitControls& controls, QObject* parent = nullptr);

    // Arranges the bars and the lower pane for the window's present width.
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int lowerPaneMinimum() const;

    WindowFitControls m_c;
};

} // namespace pv::app
