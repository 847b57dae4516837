#pragma once
// The "パラメータ設定" grid (ValueListEditor1): a view over the settings' parameter list, so
// the rows the user edits are the rows every feature reads through the list's typed
// fallbacks, and the rows those fallbacks write back show in the grid.

#include "core/settings/ParameterList.h"

#include <QAbstractTableModel>
#include <functional>

class QTableView;

namespace pv::parameters {

// Two columns, "Key" (read-only) and "Value" (editable), one row per parameter.
class ParameterGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // list: the list in force, nullptr while there is none yet (no rows then).
    explicit ParameterGridModel(std::function<pv::settings::ParameterList*()> list,
                                QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The list in force was replaced or came to exist: rows are counted again.
    void reset();
    // Rows may have been written outside the grid: they are shown again once control
    // returns to the event loop (many writes in a row redraw once).
    void refreshSoon();

private:
    std::function<pv::settings::ParameterList*()> m_list;
    bool m_refreshPending = false;
};

struct ParameterGridControls {
    QTableView* table = nullptr; // ValueListEditor1
};

struct ParameterGridHooks {
    // The list in force; nullptr while the settings are not loaded.
    std::function<pv::settings::ParameterList*()> list;
};

class ParameterGrid : public QObject {
    Q_OBJECT
public:
    ParameterGrid(ParameterGridControls controls, ParameterGridHooks hooks,
                  QObject* parent = nullptr);

    ParameterGridModel& model() { return *m_model; }

private:
    ParameterGridControls c;
    ParameterGridModel* m_model;
};

} // namespace pv::parameters
