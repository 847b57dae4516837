#pragma once
// The stored-message list as an item model (Qt Core only, so the CLI, the tests and the
// window share it): ten columns in grid order over an open StoredListCursor. It reads the
// first page when opened and a page more each time the view asks (canFetchMore/fetchMore),
// so at no time are all rows read unless the user scrolls to the end. Rows are kept packed
// (one text per row) to stay small at 100,000 rows. A deleted message leaves the model
// without reopening the query.

#include "core/store/StoredListCursor.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <array>
#include <vector>

namespace pv::store {

class StoredListModel : public QAbstractTableModel {
public:
    explicit StoredListModel(QObject* parent = nullptr);
    ~StoredListModel() override;

    // Opens the list on conn in the given order and filter and reads the first page.
    // conn must outlive the open list. On failure the model is closed and empty.
    Result<void> open(Connection& conn, const ListOrder& order = {}, const ListFilter& filter = {});
    // Opens again with the same connection and filter in a new order.
    Result<void> reorder(const ListOrder& order);
    // Opens again with the same connection and order and a new filter (empty: every row).
    Result<void> refilter(const ListFilter& filter);
    void close();
    bool isOpen() const { return m_conn != nullptr; }
    bool hasRows() const { return !m_rows.empty(); }
    // True when every row has been read.
    bool allRead() const { return !m_cursor.has_value() || m_cursor->atEnd(); }
    const ListOrder& order() const { return m_order; }
    const ListFilter& filter() const { return m_filter; }
    // The error of the last page read that failed (the list then stops growing).
    const QString& lastError() const { return m_lastError; }

    MailViewRow rowAt(int row) const;
    QString textAt(int row, ListField field) const;
    QDateTime dateAt(int row) const;
    // Removes one row (after its message was deleted from the database).
    void removeStoredRow(int row);
    // Reads pages until every row is read (tests and the benchmark).
    Result<void> fetchAll();

    // Column titles, index = grid column; missing titles show the field name.
    void setTitles(const QStringList& titles);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // The eight text columns of a row in one string; ends[k] is where text column k ends.
    struct PackedRow {
        QString text;
        std::array<quint16, 8> ends{};
        qint64 julianDay = 0;
        int msecsOfDay = 0;
    };
    static int textSlot(ListField field); // -1 for MESSAGE_DATE and MAILBODY
    Result<void> reopen();
    Result<int> readPage(bool announce);

    Connection* m_conn = nullptr;
    ListOrder m_order;
    ListFilter m_filter;
    std::optional<StoredListCursor> m_cursor;
    std::vector<PackedRow> m_rows;
    QStringList m_titles;
    QString m_lastError;
};

// The text form of a list date ("yyyy/MM/dd hh:mm:ss").
QString listDateText(const QDateTime& when);

} // namespace pv::store
