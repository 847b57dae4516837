/*
 * Feeds a Qt item view from a StoredListCursor, a page at a time. Opening, reordering and
 * refiltering all go through reopen, which drops the rows and runs a new query inside a model
 * reset; later pages come from fetchMore or fetchAll and are announced as row insertions. readPage
 * packs the cursor's rows, and textAt and dateAt unpack them for data and rowAt. Once the cursor
 * is at its end or dropped after an error, allRead() is true and canFetchMore stops the view from
 * asking.
 */
#include "core/store/StoredListModel.h"

#include "core/store/Statement.h"

namespace pv::store {

namespace {

// The position here is the slot k shared with kCursorColumn and PackedRow::ends, so the three must
// change together. The date has no slot, which is why the cursor columns skip 1.
constexpr ListField kTextFields[8] = {
    ListField::MESSAGE_ID,      ListField::ACCOUNT_KEY,      ListField::SENDER_NAME,
    ListField::SENDER_ADDRESS,  ListField::RECIEVE_NAME,     ListField::RECIEVE_ADDRESS,
    ListField::MESSAGE_SUBJECT, ListField::MESSAGE_FILENAME,
};

// Column of each text field in the select list of mailViewListColumns().
constexpr int kCursorColumn[8] = {0, 2, 3, 4, 5, 6, 7, 8};

} // namespace

QString listDateText(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

StoredListModel::StoredListModel(QObject* parent) : QAbstractTableModel(parent) {}

StoredListModel::~StoredListModel() = default;

int StoredListModel::textSlot(ListField field) {
    for (int k = 0; k < 8; ++k)
        if (kTextFields[k] == field) return k;
    return -1;
}

Result<void> StoredListModel::open(Connection& conn, const ListOrder& order,
                                   const ListFilter& filter) {
    m_conn = &conn;
    m_order = order;
    m_filter = filter;
    return reopen();
}

Result<void> StoredListModel::reorder(const ListOrder& order) {
    if (!m_conn) return makeError(QStringLiteral("list is not open"));
    m_order = order;
    return reopen();
}

Result<void> StoredListModel::refilter(const ListFilter& filter) {
    if (!m_conn) return makeError(QStringLiteral("list is not open"));
    m_filter = filter;
    return reopen();
}

Result<void> StoredListModel::reopen() {
    beginResetModel();
    // The old cursor goes first, ending its transaction before the new query begins one. On
    // failure below m_conn becomes null, so a later reorder or refilter reports that the list is
    // not open.
    m_cursor.reset();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_lastError.clear();
    auto cursor = StoredListCursor::open(*m_conn, m_order, m_filter);
    if (!cursor) {
        m_conn = nullptr;
        endResetModel();
        return makeError(cursor.error());
    }
    m_cursor.emplace(std::move(cursor.value()));
    // Not announced, because the surrounding reset already tells views that all rows change.
    auto first = readPage(false);
    endResetModel();
    if (!first) {
        m_cursor.reset();
        m_conn = nullptr;
        return makeError(first.error());
    }
    return {};
}

void StoredListModel::close() {
    beginResetModel();
    m_cursor.reset();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_conn = nullptr;
    endResetModel();
}

Result<int> StoredListModel::readPage(bool announce) {
    // This also covers a missing cursor, so m_cursor can be dereferenced below.
    if (allRead()) return 0;
    // The page is collected apart from m_rows because beginInsertRows needs the row count before
    // the model changes. If the fetch fails midway, the partial page is discarded and earlier rows
    // stay.
    std::vector<PackedRow> page;
    page.reserve(kListPageRows);
    auto n = m_cursor->fetch(kListPageRows, [&](const Cursor& c) {
        PackedRow r;
        for (int k = 0; k < 8; ++k) {
            r.text += c.text(kCursorColumn[k]);
            // Ends are stored in 16 bits. Clamping keeps them from wrapping round, so they never
            // decrease and textAt never computes a negative length; text past 65535 is not
            // reachable.
            r.ends[k] = quint16(qMin<qsizetype>(r.text.size(), 0xFFFF));
        }
        // Gives back the spare capacity left by the repeated appends, which would otherwise be
        // kept for each row.
        r.text.squeeze();
        if (const auto when = c.dateTime(1)) {
            r.julianDay = when->date().toJulianDay();
            r.msecsOfDay = when->time().msecsSinceStartOfDay();
        }
        page.push_back(std::move(r));
        return true;
    });
    if (!n) {
        m_lastError = n.error();
        m_cursor.reset();
        return makeError(n.error());
    }
    // Happens when the previous page ended exactly on the last row; an insertion of no rows must
    // not be announced.
    if (page.empty()) return 0;
    const int first = int(m_rows.size());
    if (announce) beginInsertRows({}, first, first + int(page.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(page.begin()),
                  std::make_move_iterator(page.end()));
    if (announce) endInsertRows();
    return int(page.size());
}

Result<void> StoredListModel::fetchAll() {
    while (!allRead()) {
        auto n = readPage(true);
        if (!n) return makeError(n.error());
    }
    return {};
}

QString StoredListModel::textAt(int row, ListField field) const {
    if (row < 0 || row >= int(m_rows.size())) return QString();
    const PackedRow& r = m_rows[size_t(row)];
    if (field == ListField::MESSAGE_DATE) return listDateText(dateAt(row));
    const int k = textSlot(field);
    if (k < 0) return QString();
    // A slot starts where the one before it ends. With ID "a1" and account "k" the text begins
    // "a1k" and ends begins 2, 3, so slot 1 is mid(2, 1), "k".
    const int begin = k == 0 ? 0 : r.ends[size_t(k - 1)];
    return r.text.mid(begin, r.ends[size_t(k)] - begin);
}

QDateTime StoredListModel::dateAt(int row) const {
    if (row < 0 || row >= int(m_rows.size())) return QDateTime();
    const PackedRow& r = m_rows[size_t(row)];
    return QDateTime(QDate::fromJulianDay(r.julianDay),
                     QTime::fromMSecsSinceStartOfDay(r.msecsOfDay));
}

MailViewRow StoredListModel::rowAt(int row) const {
    MailViewRow v;
    v.MESSAGE_ID = textAt(row, ListField::MESSAGE_ID);
    v.MESSAGE_DATE = dateAt(row);
    v.ACCOUNT_KEY = textAt(row, ListField::ACCOUNT_KEY);
    v.SENDER_NAME = textAt(row, ListField::SENDER_NAME);
    v.SENDER_ADDRESS = textAt(row, ListField::SENDER_ADDRESS);
    v.RECIEVE_NAME = textAt(row, ListField::RECIEVE_NAME);
    v.RECIEVE_ADDRESS = textAt(row, ListField::RECIEVE_ADDRESS);
    v.MESSAGE_SUBJECT = textAt(row, ListField::MESSAGE_SUBJECT);
    v.MESSAGE_FILENAME = textAt(row, ListField::MESSAGE_FILENAME);
    return v;
}

void StoredListModel::removeStoredRow(int row) {
    if (row < 0 || row >= int(m_rows.size())) return;
    beginRemoveRows({}, row, row);
    // The cursor is untouched, since new pages are appended at the current size: after removing
    // one of 200 rows, the next page starts at row 199.
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void StoredListModel::setTitles(const QStringList& titles) {
    m_titles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, kListFieldCount - 1);
}

int StoredListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StoredListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kListFieldCount;
}

QVariant StoredListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    // The MAILBODY column has no slot, so textAt returns an empty string and its cells stay blank.
    return textAt(index.row(), ListField(index.column()));
}

QVariant StoredListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return QVariant();
    if (section < 0 || section >= kListFieldCount) return {};
    const QString title = m_titles.value(section);
    return title.isEmpty() ? listFieldName(ListField(section)) : title;
}

bool StoredListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !allRead();
}

void StoredListModel::fetchMore(const QModelIndex& parent) {
    // fetchMore has no way to return an error; readPage leaves it in m_lastError.
    if (parent.isValid()) return;
    (void)readPage(true);
}

} // namespace pv::store
