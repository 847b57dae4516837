#pragma once
// TDBListFrm: the stored-message list window. It lives as a page of the main window's page
// control ("DB List View") and can be torn off to float ("DBList View") and docked back;
// closing it while it floats in list mode docks it back instead. It holds the grid DBGrid1
// over the list model.

#include <QWidget>
#include <functional>

class QTableView;
class QTabWidget;
class QAbstractItemModel;

namespace pv::storedlist {

class TDBListFrm : public QWidget {
    Q_OBJECT
public:
    explicit TDBListFrm(QTabWidget* pageControl);

    QTableView* grid() const { return m_grid; }
    void setModel(QAbstractItemModel* model);

    // Docks the window as the last page of the page control, filling it, and shows it.
    void dock();
    // Tears the window off into a floating window of size (width, height).
    void undock(int width, int height);
    bool docked() const;

    // Asked on a close while floating: true docks back and refuses the close.
    std::function<bool()> dockBackOnClose;
    // Told about the floating window's size changes (LstWidth, LstHeight).
    std::function<void(int width, int height)> floatingResized;
    // Told when the window was torn off (the main window's PageControl1UnDock).
    std::function<void()> tornOff;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabWidget* m_pageControl;
    QTableView* m_grid;
};

inline const QString kDockedCaption = QStringLiteral("DB List View");
inline const QString kFloatingCaption = QStringLiteral("DBList View");

} // namespace pv::storedlist
