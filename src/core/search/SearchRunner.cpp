#include "core/search/SearchRunner.h"

#include "core/search/SearchIndex.h"
#include "core/store/Statement.h"
#include "core/store/StoredListCursor.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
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
    auto c = stmt.value()->open();
    if (!c) return makeError(c.error());
    qint64 rows = 0;
    for (;;) {
        auto row = c->next();
        if (!row) return makeError(row.error());
        if (!row.value()) break;
        ++rows;
        if (!visit(store::mailViewRowFrom(c.value()))) break;
    }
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
    for (size_t from = 0; from < ordered.size(); from += size_t(chunk), chunk = qMin(chunk * 2, kLargestChunk)) {
        QStringList keys;
        for (int i = 0; i < chunk; ++i)
            keys << QStringLiteral("(MESSAGE_ID = :K%1 and MESSAGE_DATE = :T%1)").arg(i);
        const QString cond =
            f.candidateFilter.isEmpty() ? QString() : f.candidateFilter.condition() + QStringLiteral(" and ");
        auto prepared = cache.get(tx, QStringLiteral("select %1 from MAIL_VIEW where %2(%3)")
                                          .arg(store::mailViewListColumns(), cond,
                                               keys.join(QLatin1String(" or "))));
        if (!prepared) return makeError(prepared.error());
        Statement& stmt = *prepared.value();
        f.candidateFilter.bindTo(stmt);
        for (int i = 0; i < chunk; ++i) {
            // A short last chunk repeats its last key.
            const IndexedMessage& m = ordered[qMin(from + size_t(i), ordered.size() - 1)];
            stmt.setText(QStringLiteral("K%1").arg(i), m.messageId);
            stmt.setDateTime(QStringLiteral("T%1").arg(i), m.messageDate);
        }
        auto c = stmt.open();
        if (!c) return makeError(c.error());
        std::vector<MailViewRow> found;
        for (;;) {
            auto row = c->next();
            if (!row) return makeError(row.error());
            if (!row.value()) break;
            found.push_back(store::mailViewRowFrom(c.value()));
        }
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

Result<SearchOutcome> runSearch(Connection& conn, const SearchFilter& f,
                                const SearchOptions& options, const RowVisitor& visit) {
    SearchOutcome out;
    SearchStatements ownStatements;
    SearchStatements& cache = options.statements ? *options.statements : ownStatements;
    QElapsedTimer trace;
    trace.start();
    const bool tracing = qEnvironmentVariableIsSet("PV_SEARCH_TRACE");
    const auto mark = [&](const char* what) {
        if (tracing) std::fprintf(stderr, "%8.2f ms %s\n", double(trace.nsecsElapsed()) / 1e6, what);
    };
    const auto scanWith = [&](const Transaction& tx, const QString& reason) -> Result<SearchOutcome> {
        out.path = SearchPath::Scan;
        out.scanReason = reason;
        auto n = scan(tx, f, visit, cache);
        if (!n) return makeError(n.error());
        out.rows = n.value();
        return out;
    };
    auto tx = conn.beginSnapshot(true, true);
    if (!tx) return makeError(tx.error());
    if (options.forceScan) return scanWith(*tx, QStringLiteral("requested"));
    if (f.keywords.empty()) return scanWith(*tx, QStringLiteral("no body keyword"));
    auto present = searchIndexPresent(*tx, &cache);
    if (!present) return makeError(present.error());
    if (!present.value()) return scanWith(*tx, QStringLiteral("no index"));
    auto pending = pendingSearchChanges(*tx, options.catchUpLimit + 1, &cache);
    if (!pending) return makeError(pending.error());
    if (pending.value() > 0) {
        if (pending.value() > options.catchUpLimit)
            return scanWith(*tx, QStringLiteral("index behind"));
        tx->rollback();
        auto caught = catchUpSearchIndex(conn, options.catchUpLimit);
        // A reader that may not write, or a busy index, still gets its rows by the scan.
        tx = conn.beginSnapshot(true, true);
        if (!tx) return makeError(tx.error());
        pending = pendingSearchChanges(*tx, 1, &cache);
        if (!pending) return makeError(pending.error());
        if (pending.value() > 0)
            return scanWith(*tx, !caught ? QStringLiteral("index not updatable")
                                 : caught->busy ? QStringLiteral("index busy")
                                                : QStringLiteral("index behind"));
    }
    mark("checked state");
    auto docs = candidateDocuments(*tx, f.keywords, f.andMode, &cache);
    mark("candidates");
    if (!docs) return makeError(docs.error());
    if (!docs.value()) return scanWith(*tx, QStringLiteral("keywords too short"));
    out.candidates = qint64(docs.value()->size());
    // Many candidates mean dense matches: the scan, reading newest first, fills the first
    // screen after about 50 / density rows (31 us each), while the index must first look up
    // every candidate (about 5 us each). The index is quicker while C * C < 310 * N.
    auto indexed = indexedDocumentCount(*tx, &cache);
    if (!indexed) return makeError(indexed.error());
    const double c = double(docs.value()->size());
    if (docs.value()->size() > options.maxCandidates || c * c > 310.0 * double(indexed.value()))
        return scanWith(*tx, QStringLiteral("dense matches"));
    auto messages = indexedMessages(*tx, *docs.value(), &cache);
    mark("resolved");
    if (!messages) return makeError(messages.error());
    std::vector<IndexedMessage> ordered;
    ordered.reserve(messages->size());
    for (const IndexedMessage& m : messages.value())
        if (inRange(m.messageDate, f)) ordered.push_back(m);
    std::sort(ordered.begin(), ordered.end(), [](const IndexedMessage& a, const IndexedMessage& b) {
        return listsBefore(a.messageDate, a.messageId, b.messageDate, b.messageId);
    });
    out.path = SearchPath::Index;
    mark("ordered");
    auto n = checkCandidates(*tx, f, ordered, visit, cache);
    mark("checked");
    if (!n) return makeError(n.error());
    out.rows = n.value();
    return out;
}

} // namespace pv::search
