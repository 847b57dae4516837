#pragma once
// sListView: the browser's file list in four view styles (large icons, small icons, list,
// details) over one model that is filled only on demand, from one folder, folders first and
// every item sorted by name. Items the mask test refuses are left out.

#include "core/backup/BackupSelection.h"

#include <QStackedWidget>
#include <functional>
#include <optional>

class QListView;
class QStandardItemModel;
class QTreeView;
class QModelIndex;

namespace pv::browser {

class FileListView : public QStackedWidget {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // 0 large icons, 1 small icons, 2 list, 3 details.
    void setViewStyle(int style);
    int viewStyle() const { return m_style; }

    // Fills the list from folder, asking allows() for every item; empties it first.
    void fill(const QString& folder, const std::function<bool(const QString&, bool)>& allows);
    void clearItems();
    int itemCount() const;
    QList<pv::backup::BrowserItem> items() const;
    // The selected item, if any.
    std::optional<pv::backup::BrowserItem> selectedItem() const;
    bool selectItem(const QString& path);

    // The detail view's columns.
    int columnCount() const;
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);

    QTreeView* detailView() const { return m_details; }
    QListView* iconView() const { return m_icons; }

Q_SIGNALS:
    void itemsChanged();
    // A double-click; item is empty on an empty area.
    void doubleClicked(const std::optional<pv::backup::BrowserItem>& item);
    void clicked(const pv::backup::BrowserItem& item);
    void focusEntered();
    void focusLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    pv::backup::BrowserItem itemAt(const QModelIndex& index) const;

    QStandardItemModel* m_model;
    QListView* m_icons;
    QTreeView* m_details;
    int m_style = 0;
};

} // namespace pv::browser
