/*
 * Shows the parameter list in force as a two-column table and writes edited values straight back
 * into it. The model holds no copy of the rows: it asks the list function again on each access, so
 * a replaced list is picked up at once. The view has to be told, though: reset() after the list
 * was replaced or its row count changed, refreshSoon() after values were written elsewhere.
 */
#include "app/parameters/ParameterGrid.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

namespace pv::parameters {

ParameterGridModel::ParameterGridModel(std::function<pv::settings::ParameterList*()> list,
                                       QObject* parent)
    : QAbstractTableModel(parent), m_list(std::move(list)) {}

int ParameterGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    const pv::settings::ParameterList* list = m_list();
    return list ? list->rowCount() : 0;
}

int ParameterGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant ParameterGridModel::data(const QModelIndex& index, int role) const {
    const pv::settings::ParameterList* list = m_list();
    // The row is checked again because the list can have become shorter since the view last
    // counted.
    if (!list || !index.isValid() || index.row() >= list->rowCount()) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return index.column() == 0 ? list->nameAt(index.row()) : list->valueAt(index.row());
}

bool ParameterGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    pv::settings::ParameterList* list = m_list();
    if (!list || !index.isValid() || index.column() != 1 || role != Qt::EditRole) return false;
    list->setValueAt(index.row(), value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ParameterGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == 1 ? base | Qt::ItemIsEditable : base;
}

QVariant ParameterGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("項目") : QStringLiteral("値");
}

void ParameterGridModel::reset() {
    beginResetModel();
    endResetModel();
}

void ParameterGridModel::refreshSoon() {
    // Three writes in a row start one timer and give one dataChanged.
    if (m_refreshPending) return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a write made while views react to it can queue another
        // refresh.
        m_refreshPending = false;
        const int rows = rowCount();
        if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, 1));
    });
}

ParameterGrid::ParameterGrid(ParameterGridControls controls, ParameterGridHooks hooks,
                             QObject* parent)
    : QObject(parent), c(controls), m_model(new ParameterGridModel(std::move(hooks.list), this)) {
    c.table->setModel(m_model);
    c.table->verticalHeader()->hide();
    // Needs the model set first: without columns the header ignores the width.
    c.table->setColumnWidth(0, 150);
    c.table->horizontalHeader()->setStretchLastSection(true);
}

} // namespace pv::parameters
