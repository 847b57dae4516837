#include "core/search/SearchRunner.h"

#include "core/search/SearchIndex.h"
#include "core/store/Statement.h"
#include "core/store/StoredListCursor.h"

#include <algorithm>
#include <map>

namespace pv::search {

using store::Connection;
using store::MailViewRow;
using store::Statement;
using store::Transaction;

namespace {

constexpr int kFirstChunk = 32;
constexpr int kLargestChunk = 128;

Result<qint64> scan(const Transaction& tx, const SearchFilter& f, const RowVisitor& visit,
                    SearchStatements& cache) {
    auto stmt = cache.get(tx, store::storedListQuery(store::ListOrder{}, f.filter));
    if (!stmt) return makeError(stmt.error());
    f.filter.bindTo(*stmt.value());
    qint64 rows = 0;
    const auto walked = forEachRow(stmt.value()->open(), [&](const store::Cursor& c) {
        ++rows;
        return visit(store::mailViewRowFrom(c)); // false: the caller has enough
    });
    if (!walked) return walked.errorValue();
    return rows;
}

bool inRange(const QDateTime& d, const SearchFilter& f) {
    const auto key = [](const QDateTime& x) { return std::make_pair(x.date(), x.time()); };
    return key(d) >= key(f.from) && key(d) < key(f.toExclusive);
}

// Checks candidates (already in list order) with the exact condition, chunk by chunk.
Result<qint64> checkCandidates(const Transaction& tx, const SearchFilter& f,
                               const std::vector<IndexedMessage>& ordered, const RowVisitor& visit,
                               SearchStatements& cache) {
    qint64 rows = 0;
    int chunk = kFirstChunk;
    for (size_t from = 0; from < ordered.size();
         from += size_t(chunk), chunk = qMin(chunk * 2, kLargestChunk)) {
        QStringList keys;
        for (int i = 0; i < chunk; ++i)
            keys << QStringLiteral("(MESSAGE_ID = :K%1 and MESSAGE_DATE = :T%1)").arg(i);
        const QString cond = f.candidateFilter.isEmpty()
                                 ? QString()
                                 : f.candidateFilter.condition() + QStringLiteral(" and ");
        auto prepared = cache.get(
            tx, QStringLiteral("select %1 from MAIL_VIEW where %2(%3)")
                    .arg(store::mailViewListColumns(), cond, keys.join(QLatin1String(" or "))));
        if (!prepared) return makeError(prepared.error());
        Statement& stmt = *prepared.value();
        f.candidateFilter.bindTo(stmt);
        for (int i = 0; i < chunk; ++i) {
            // A short last chunk repeats its last key.
            const IndexedMessage& m = ordered[qMin(from + size_t(i), ordered.size() - 1)];
            stmt.setText(QStringLiteral("K%1").arg(i), m.messageId);
            stmt.setDateTime(QStringLiteral("T%1").arg(i), m.messageDate);
        }
        std::vector<MailViewRow> found;
        const auto walked = forEachRow(stmt.open(), [&](const store::Cursor& c) {
            found.push_back(store::mailViewRowFrom(c));
        });
        if (!walked) return walked.errorValue();
        std::sort(found.begin(), found.end(), [](const MailViewRow& a, const MailViewRow& b) {
            return listsBefore(a.MESSAGE_DATE, a.MESSAGE_ID, b.MESSAGE_DATE, b.MESSAGE_ID);
        });
        for (const MailViewRow& r : found) {
            ++rows;
            if (!visit(r)) return rows;
        }
    }
    return rows;
}

} // namespace

bool listsBefore(const QDateTime& dateA, const QString& idA, const QDateTime& dateB,
                 const QString& idB) {
    if (dateA != dateB) return dateA > dateB;
    return idA.toUtf8() > idB.toUtf8();
}

namespace {

// How a search is served, decided in a snapshot that then serves it.
struct Plan {
    Transaction tx;
    bool useIndex = false;
    QString scanReason;
    qint64 candidates = -1;
    std::vector<IndexedMessage> ordered; // the candidates in the list's order (index only)
};

Result<Plan> planSearch(Connection& conn, const SearchFilter& f, const SearchOptions& options,
                        SearchStatements& cache) {
    Plan plan;
    const auto scanFor = [&](const QString& reason) -> Result<Plan> {
        plan.scanReason = reason;
        return std::move(plan);
    };
    auto tx = conn.beginSnapshot(true, true);
    if (!tx) return makeError(tx.error());
    plan.tx = std::move(tx.value());
    if (options.forceScan) return scanFor(QStringLiteral("requested"));
    if (f.keywords.empty()) return scanFor(QStringLiteral("no body keyword"));
    auto present = searchIndexPresent(plan.tx, &cache);
    if (!present) return makeError(present.error());
    if (!present.value()) return scanFor(QStringLiteral("no index"));
    auto pending = pendingSearchChanges(plan.tx, options.catchUpLimit + 1, &cache);
    if (!pending) return makeError(pending.error());
    if (pending.value() > 0) {
        if (pending.value() > options.catchUpLimit) return scanFor(QStringLiteral("index behind"));
        plan.tx.rollback();
        auto caught = catchUpSearchIndex(conn, options.catchUpLimit);
        // A reader that may not write, or a busy index, still gets its rows by the scan.
        auto again = conn.beginSnapshot(true, true);
        if (!again) return makeError(again.error());
        plan.tx = std::move(again.value());
        pending = pendingSearchChanges(plan.tx, 1, &cache);
        if (!pending) return makeError(pending.error());
        if (pending.value() > 0)
            return scanFor(!caught        ? QStringLiteral("index not updatable")
                           : caught->busy ? QStringLiteral("index busy")
                                          : QStringLiteral("index behind"));
    }
    auto docs = candidateDocuments(plan.tx, f.keywords, f.andMode, &cache);
    if (!docs) return makeError(docs.error());
    if (!docs.value()) return scanFor(QStringLiteral("keywords too short"));
    const std::vector<DocNo>& candidates = docs.value()->docs;
    plan.candidates = qint64(candidates.size());
    // Many candidates mean dense matches: the scan, reading newest first, fills the first
    // screen after about 50 / density rows (31 us each), while the index must first look up
    // every candidate (about 5 us each). The index is quicker while C * C < 310 * N.
    auto indexed = indexedDocumentCount(plan.tx, &cache);
    if (!indexed) return makeError(indexed.error());
    const double c = double(candidates.size());
    if (candidates.size() > options.maxCandidates || c * c > 310.0 * double(indexed.value()))
        return scanFor(QStringLiteral("dense matches"));
    auto messages = indexedMessages(plan.tx, candidates, &cache);
    if (!messages) return makeError(messages.error());
    plan.ordered.reserve(messages->size());
    for (const IndexedMessage& m : messages.value())
        if (inRange(m.messageDate, f)) plan.ordered.push_back(m);
    std::sort(plan.ordered.begin(), plan.ordered.end(),
              [](const IndexedMessage& a, const IndexedMessage& b) {
                  return listsBefore(a.messageDate, a.messageId, b.messageDate, b.messageId);
              });
    plan.useIndex = true;
    return plan;
}

} // namespace

Result<SearchOutcome> runSearch(Connection& conn, const SearchFilter& f,
                                const SearchOptions& options, const RowVisitor& visit) {
    SearchStatements ownStatements;
    SearchStatements& cache = options.statements ? *options.statements : ownStatements;
    auto plan = planSearch(conn, f, options, cache);
    if (!plan) return makeError(plan.error());
    SearchOutcome out;
    out.candidates = plan->candidates;
    out.scanReason = plan->scanReason;
    out.path = plan->useIndex ? SearchPath::Index : SearchPath::Scan;
    auto n = plan->useIndex ? checkCandidates(plan->tx, f, plan->ordered, visit, cache)
                            : scan(plan->tx, f, visit, cache);
    if (!n) return makeError(n.error());
    out.rows = n.value();
    return out;
}

Result<ListSearch> listFilterFor(Connection& conn, const SearchFilter& f,
                                 const SearchOptions& options) {
    SearchStatements ownStatements;
    SearchStatements& cache = options.statements ? *options.statements : ownStatements;
    auto plan = planSearch(conn, f, options, cache);
    if (!plan) return makeError(plan.error());
    ListSearch out;
    out.outcome.candidates = plan->candidates;
    out.outcome.scanReason = plan->scanReason;
    if (!plan->useIndex) {
        out.filter = f.filter;
        out.outcome.rows = -1;
        return out;
    }
    plan->tx.rollback();
    // The candidates go to this connection's PV_SEARCH_HIT; the list starts from them and
    // the engine's exact condition decides which are listed.
    auto tx = conn.begin();
    if (!tx) return makeError(tx.error());
    if (auto r = tx->execute(QStringLiteral("delete from PV_SEARCH_HIT")); !r)
        return makeError(r.error());
    auto insert = cache.get(tx.value(), QStringLiteral("insert into PV_SEARCH_HIT (HIT_ID, "
                                                       "HIT_DATE) values (:I, :D)"));
    if (!insert) return makeError(insert.error());
    for (const IndexedMessage& m : plan->ordered) {
        insert.value()->setText(QStringLiteral("I"), m.messageId);
        insert.value()->setDateTime(QStringLiteral("D"), m.messageDate);
        if (auto r = insert.value()->execute(); !r) return makeError(r.error());
    }
    if (auto r = tx->commit(); !r) return makeError(r.error());
    out.filter = f.candidateFilter;
    out.filter.readFrom(QStringLiteral(
        "(select v.* from PV_SEARCH_HIT h join MAIL_VIEW v on v.MESSAGE_ID = h.HIT_ID and "
        "v.MESSAGE_DATE = h.HIT_DATE) MAIL_VIEW_HITS"));
    out.outcome.path = SearchPath::Index;
    out.outcome.rows = qint64(plan->ordered.size());
    return out;
}

} // namespace pv::search
