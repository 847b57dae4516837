#include "core/search/SearchRunner.h"

#include "core/search/BodyMatch.h"
#include "core/search/SearchIndex.h"
#include "core/store/Statement.h"
#include "core/store/StoredListCursor.h"

#include <algorithm>
#include <optional>

namespace pv::search {

using store::Connection;
using store::MailViewRow;
using store::Statement;
using store::Transaction;

namespace {

// The returned count includes the row on which the visitor said stop, as in checkCandidates.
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

// The range is half open: with from 1 March 00:00 and toExclusive 1 April 00:00, 31 March 23:59 is
// in and 1 April 00:00 is out. Comparing date and time as plain pairs keeps time zone conversion
// out of the result.
bool inRange(const QDateTime& d, const SearchFilter& f) {
    const auto key = [](const QDateTime& x) { return std::make_pair(x.date(), x.time()); };
    return key(d) >= key(f.from) && key(d) < key(f.toExclusive);
}

} // namespace

bool listsBefore(const QDateTime& dateA, const QString& idA, const QDateTime& dateB,
                 const QString& idB) {
    // As the engine orders timestamps: by their date and time, no time zone involved.
    if (dateA.date() != dateB.date()) return dateA.date() > dateB.date();
    if (dateA.time() != dateB.time()) return dateA.time() > dateB.time();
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
    std::vector<DocNo> oversized;        // bodies the index could not read whole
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
    plan.oversized = docs.value()->oversized;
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

constexpr int kKeyChunk = 64;

// Decides the body in column of the cursor's row by streaming it through the matcher; the
// read stops as soon as the result is known.
Result<bool> bodyMatches(const store::Cursor& c, int column, BodyMatcher& matcher) {
    matcher.reset();
    if (c.isNull(column)) return false; // a missing body matches no keyword
    BodyMatchSink sink(matcher);
    sink.open(QIODevice::WriteOnly);
    auto read = c.blobToDevice(column, sink);
    if (!read && !matcher.matched()) return makeError(read.error());
    return matcher.matched();
}

QString whereOf(const store::ListFilter& f) {
    return f.isEmpty() ? QString() : QStringLiteral(" where ") + f.condition();
}

// The candidates put in the list's order by their keys, then fetched by their numbers a
// chunk at a time (the index's document table leads, then the message by its key), the
// conditions other than the body checked by the engine and the body decided by the matcher
// where the index cannot decide; each chunk is handed over as it comes, so the first rows
// come at once.
Result<qint64> serveByKeys(const Transaction& tx, const SearchFilter& f, const CandidateSet& set,
                           const RowVisitor& visit, SearchStatements& cache) {
    auto messages = indexedMessages(tx, set.docs, &cache);
    if (!messages) return makeError(messages.error());
    std::vector<IndexedMessage> ordered;
    ordered.reserve(messages->size());
    for (const IndexedMessage& m : messages.value())
        if (inRange(m.messageDate, f)) ordered.push_back(m);
    std::sort(ordered.begin(), ordered.end(), [](const IndexedMessage& a, const IndexedMessage& b) {
        return listsBefore(a.messageDate, a.messageId, b.messageDate, b.messageId);
    });
    QStringList marks;
    for (int i = 0; i < kKeyChunk; ++i)
        marks << QStringLiteral(":D%1").arg(i);
    auto prepared = cache.get(
        tx, QStringLiteral(
                "select %1, MAILBODY, DOC_NO from (select d.DOC_NO, i.Message_ID MESSAGE_ID, "
                "i.Message_Date MESSAGE_DATE, i.Account_Key ACCOUNT_KEY, i.Sender_Name "
                "SENDER_NAME, i.Sender_Address SENDER_ADDRESS, i.Recieve_Name RECIEVE_NAME, "
                "i.Recieve_Address RECIEVE_ADDRESS, i.Message_Subject MESSAGE_SUBJECT, "
                "t.Message_FileName MESSAGE_FILENAME, i.MailBody MAILBODY from PV_SEARCH_DOC d "
                "join Message_IdxTbl i on i.Message_ID = d.Message_ID and i.Message_Date = "
                "d.Message_Date left join Message_DatTBL t on t.Message_ID = i.Message_ID and "
                "t.Message_Date = i.Message_Date where d.DOC_NO in (%2)) MAIL_VIEW%3")
                .arg(store::mailViewListColumns(), marks.join(QLatin1Char(',')),
                     whereOf(f.rowCandidateFilter)));
    if (!prepared) return makeError(prepared.error());
    Statement& stmt = *prepared.value();
    f.rowCandidateFilter.bindTo(stmt);
    BodyMatcher matcher(f.keywords, f.andMode);
    std::vector<MailViewRow> found;
    qint64 rows = 0;
    for (size_t from = 0; from < ordered.size(); from += kKeyChunk) {
        for (int i = 0; i < kKeyChunk; ++i) {
            const size_t k = from + size_t(i);
            stmt.setInteger(QStringLiteral("D%1").arg(i),
                            k < ordered.size() ? qint64(ordered[k].doc) : -1);
        }
        found.clear();
        const auto walked = forEachRow(stmt.open(), [&](const store::Cursor& c) -> Result<void> {
            const DocNo doc = DocNo(c.integer(10));
            if (!set.exact || std::binary_search(set.oversized.begin(), set.oversized.end(), doc)) {
                auto ok = bodyMatches(c, 9, matcher);
                if (!ok) return ok.errorValue();
                if (!ok.value()) return {};
            }
            found.push_back(store::mailViewRowFrom(c));
            return {};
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

// The list walked in its order, the conditions other than the body checked by the engine;
// a row is taken when the index says so (an exact candidate), passed over when it is no
// candidate, and otherwise decided by the matcher. Without candidates every body is decided
// by the matcher. Stops when the visitor has enough.
Result<qint64> serveByWalk(const Transaction& tx, const SearchFilter& f, const CandidateSet* set,
                           const RowVisitor& visit, SearchStatements& cache) {
    // A row's document number comes with it (an index look-up per row, so the first rows
    // come at once); a row that is no candidate is passed over unread.
    const QString docColumn =
        set ? QStringLiteral(", (select d.DOC_NO from PV_SEARCH_DOC d where d.Message_ID = "
                             "MAIL_VIEW.MESSAGE_ID and d.Message_Date = MAIL_VIEW.MESSAGE_DATE)")
            : QString();
    auto prepared =
        cache.get(tx, QStringLiteral("select %1, MAILBODY%2 from %3%4 order by %5")
                          .arg(store::mailViewListColumns(), docColumn, f.rowFilter.source(),
                               whereOf(f.rowFilter), store::ListOrder{}.orderByClause()));
    if (!prepared) return makeError(prepared.error());
    Statement& stmt = *prepared.value();
    f.rowFilter.bindTo(stmt);
    BodyMatcher matcher(f.keywords, f.andMode);
    qint64 rows = 0;
    const auto walked = forEachRow(stmt.open(), [&](const store::Cursor& c) -> Result<bool> {
        bool check = true;
        if (set && !c.isNull(10)) {
            const DocNo doc = DocNo(c.integer(10));
            if (!std::binary_search(set->docs.begin(), set->docs.end(), doc)) return true;
            check = !set->exact ||
                    std::binary_search(set->oversized.begin(), set->oversized.end(), doc);
        }
        if (check) {
            auto ok = bodyMatches(c, 9, matcher);
            if (!ok) return makeError(ok.error());
            if (!ok.value()) return true;
        }
        ++rows;
        return visit(store::mailViewRowFrom(c));
    });
    if (!walked) return walked.errorValue();
    return rows;
}

// How runSearch serves a search, decided in the snapshot that then serves it.
struct Route {
    Transaction tx;
    enum class Kind { EngineScan, Keys, Walk, OwnScan } kind = Kind::EngineScan;
    QString scanReason;
    std::optional<CandidateSet> set;
};

Result<Route> routeSearch(Connection& conn, const SearchFilter& f, const SearchOptions& options,
                          SearchStatements& cache) {
    Route route;
    const auto scanFor = [&](Route::Kind kind, const QString& reason) -> Result<Route> {
        route.kind = kind;
        route.scanReason = reason;
        return std::move(route);
    };
    auto tx = conn.beginSnapshot(true, true);
    if (!tx) return makeError(tx.error());
    route.tx = std::move(tx.value());
    if (options.forceScan) return scanFor(Route::Kind::EngineScan, QStringLiteral("requested"));
    if (f.keywords.empty())
        return scanFor(Route::Kind::EngineScan, QStringLiteral("no body keyword"));
    auto present = searchIndexPresent(route.tx, &cache);
    if (!present) return makeError(present.error());
    if (!present.value()) return scanFor(Route::Kind::OwnScan, QStringLiteral("no index"));
    auto pending = pendingSearchChanges(route.tx, options.catchUpLimit + 1, &cache);
    if (!pending) return makeError(pending.error());
    if (pending.value() > 0) {
        if (pending.value() > options.catchUpLimit)
            return scanFor(Route::Kind::OwnScan, QStringLiteral("index behind"));
        route.tx.rollback();
        auto caught = catchUpSearchIndex(conn, options.catchUpLimit);
        auto again = conn.beginSnapshot(true, true);
        if (!again) return makeError(again.error());
        route.tx = std::move(again.value());
        pending = pendingSearchChanges(route.tx, 1, &cache);
        if (!pending) return makeError(pending.error());
        if (pending.value() > 0)
            return scanFor(Route::Kind::OwnScan, !caught ? QStringLiteral("index not updatable")
                                                 : caught->busy ? QStringLiteral("index busy")
                                                                : QStringLiteral("index behind"));
    }
    auto set = candidateDocuments(route.tx, f.keywords, f.andMode, &cache);
    if (!set) return makeError(set.error());
    if (!set.value()) return scanFor(Route::Kind::OwnScan, QStringLiteral("keywords too short"));
    route.set = std::move(*set.value());
    // Fetching a candidate by its number costs about as much as walking a few rows of the
    // list: many candidates are served by the walk, which also stops at the first screen.
    auto indexed = indexedDocumentCount(route.tx, &cache);
    if (!indexed) return makeError(indexed.error());
    const size_t c = route.set->docs.size();
    route.kind = c > options.maxCandidates || double(c) * 4.0 > double(indexed.value())
                     ? Route::Kind::Walk
                     : Route::Kind::Keys;
    return route;
}

} // namespace

Result<SearchOutcome> runSearch(Connection& conn, const SearchFilter& f,
                                const SearchOptions& options, const RowVisitor& visit) {
    SearchStatements ownStatements;
    SearchStatements& cache = options.statements ? *options.statements : ownStatements;
    auto route = routeSearch(conn, f, options, cache);
    if (!route) return makeError(route.error());
    SearchOutcome out;
    out.scanReason = route->scanReason;
    out.candidates = route->set ? qint64(route->set->docs.size()) : -1;
    out.exact = route->set && route->set->exact;
    Result<qint64> n = qint64(0);
    switch (route->kind) {
    case Route::Kind::EngineScan:
        n = scan(route->tx, f, visit, cache);
        break;
    case Route::Kind::OwnScan:
        n = serveByWalk(route->tx, f, nullptr, visit, cache);
        break;
    case Route::Kind::Keys:
        out.path = SearchPath::Index;
        n = serveByKeys(route->tx, f, *route->set, visit, cache);
        break;
    case Route::Kind::Walk:
        out.path = SearchPath::Index;
        out.walked = true;
        n = serveByWalk(route->tx, f, &*route->set, visit, cache);
        break;
    }
    if (!n) return makeError(n.error());
    out.rows = n.value();
    return out;
}

namespace {

constexpr size_t kMostOversizedForTheList = 64;

// The list's condition when oversized bodies are stored: the engine's LIKE would hold such a
// body whole, so it never sees them; they are decided here, streamed, and the matching ones
// are listed by their keys. The body condition runs on the message table itself, where the
// engine skips the LIKE once the key has ruled the row out (on the view it evaluates it
// anyway): rows AND (EXISTS (message, not oversized, body) OR matching oversized). outer is
// the name the list's source goes by.
Result<std::optional<store::ListFilter>>
filterSparingOversized(const Transaction& tx, const SearchFilter& f, const Plan& plan,
                       store::ListFilter base, const QString& outer, SearchStatements& cache) {
    if (plan.oversized.empty() || plan.oversized.size() > kMostOversizedForTheList ||
        f.bodyCondition.isEmpty())
        return std::optional<store::ListFilter>();
    auto giants = indexedMessages(tx, plan.oversized, &cache);
    if (!giants) return makeError(giants.error());
    auto body = cache.get(tx, QStringLiteral("select MailBody from Message_IdxTbl where "
                                             "Message_ID = :I and Message_Date = :D"));
    if (!body) return makeError(body.error());
    BodyMatcher matcher(f.keywords, f.andMode);
    QStringList all, matching;
    for (size_t k = 0; k < giants->size(); ++k) {
        const IndexedMessage& m = giants.value()[k];
        const QString key =
            QStringLiteral("(MESSAGE_ID = :OvI%1 and MESSAGE_DATE = :OvD%1)").arg(k);
        base.bindText(QStringLiteral("OvI%1").arg(k), m.messageId);
        base.bindDateTime(QStringLiteral("OvD%1").arg(k), m.messageDate);
        all << key;
        body.value()->setText(QStringLiteral("I"), m.messageId);
        body.value()->setDateTime(QStringLiteral("D"), m.messageDate);
        bool matched = false;
        const auto walked =
            forEachRow(body.value()->open(), [&](const store::Cursor& c) -> Result<void> {
                auto ok = bodyMatches(c, 0, matcher);
                if (!ok) return ok.errorValue();
                matched = ok.value();
                return {};
            });
        if (!walked) return walked.errorValue();
        if (matched) matching << key;
    }
    if (all.isEmpty()) return std::optional<store::ListFilter>();
    QString fragment =
        QStringLiteral(
            "exists (select 1 from Message_IdxTbl b where b.Message_ID = "
            "%1.MESSAGE_ID and b.Message_Date = %1.MESSAGE_DATE and (not (%2)) and (%3))")
            .arg(outer, all.join(QLatin1String(" or ")), f.bodyCondition);
    if (!matching.isEmpty())
        fragment += QStringLiteral(" or ") + matching.join(QLatin1String(" or "));
    base.require(fragment);
    for (const auto& [name, value] : f.bodyValues)
        base.bindText(name, value);
    return std::optional<store::ListFilter>(std::move(base));
}

} // namespace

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
        auto spared = filterSparingOversized(plan->tx, f, *plan, f.rowFilter,
                                             QStringLiteral("MAIL_VIEW"), cache);
        if (!spared) return makeError(spared.error());
        if (spared.value()) out.filter = std::move(*spared.value());
        return out;
    }
    store::ListFilter hitsFilter = f.candidateFilter;
    {
        auto spared = filterSparingOversized(plan->tx, f, *plan, f.rowCandidateFilter,
                                             QStringLiteral("MAIL_VIEW_HITS"), cache);
        if (!spared) return makeError(spared.error());
        if (spared.value()) hitsFilter = std::move(*spared.value());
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
    out.filter = std::move(hitsFilter);
    out.filter.readFrom(QStringLiteral(
        "(select v.* from PV_SEARCH_HIT h join MAIL_VIEW v on v.MESSAGE_ID = h.HIT_ID and "
        "v.MESSAGE_DATE = h.HIT_DATE) MAIL_VIEW_HITS"));
    out.outcome.path = SearchPath::Index;
    out.outcome.rows = qint64(plan->ordered.size());
    return out;
}

} // namespace pv::search
