#pragma once
// Runs a search over MAIL_VIEW and hands its rows over newest first (the list's order).
// With body keywords and a current index: the index's candidates; a keyword line that is
// its own gram (two or three code points) needs no body, any other candidate's body is read
// streamed and decided by BodyMatcher (the LIKE meaning on its UTF-8 bytes); few candidates
// are fetched by their document numbers in the list's order, many by walking the list in its
// order, so the first rows come at once either way. Without a usable index, or with
// keywords that cannot narrow (single characters), the list is walked with every body
// decided by the matcher. The engine's own LIKE scan answers only on request (forceScan) or
// when there is no body keyword. Every route gives the rows the engine's scan gives.

#include "core/base/Result.h"
#include "core/search/SearchFilter.h"
#include "core/search/SearchIndex.h"
#include "core/store/Connection.h"
#include "core/store/StoredMessages.h"

#include <QString>
#include <functional>

namespace pv::search {

struct SearchOptions {
    bool forceScan = false;
    // Logged changes a search applies to the index before answering; with more waiting the
    // search scans (the explicit index command catches up with any number).
    qint64 catchUpLimit = 20000;
    // Candidate counts above this go to the scan, where matches that common are dense and
    // the first rows come quickly anyway.
    size_t maxCandidates = 20000;
    // Prepared statements kept between searches on one connection (the window and the
    // benchmark keep one; without it each search prepares its own).
    SearchStatements* statements = nullptr;
};

enum class SearchPath { Index, Scan };

struct SearchOutcome {
    qint64 rows = 0;
    SearchPath path = SearchPath::Scan;
    QString scanReason; // why the scan was used (empty on the index path)
    qint64 candidates = -1;
    bool exact = false;  // the index decided the body keywords without reading bodies
    bool walked = false; // many candidates: the list was walked in its order
};

using RowVisitor = std::function<bool(const store::MailViewRow&)>; // false: stop

Result<SearchOutcome> runSearch(store::Connection& conn, const SearchFilter& filter,
                                const SearchOptions& options, const RowVisitor& visit);

struct ListSearch {
    store::ListFilter filter; // for the stored-message list (StoredListModel)
    SearchOutcome outcome;    // rows: the candidates handed over (index) or -1
};

// The filter the stored-message list narrows itself with. On the index path the candidates
// are written to this connection's PV_SEARCH_HIT and the filter reads from them, so the list
// query checks only those; otherwise it is the exact filter over MAIL_VIEW. Either way the
// list shows the rows the scan gives.
Result<ListSearch> listFilterFor(store::Connection& conn, const SearchFilter& filter,
                                 const SearchOptions& options = {});

// The list's order (newest first, then the identifier descending, as the engine orders
// UTF-8 text).
bool listsBefore(const QDateTime& dateA, const QString& idA, const QDateTime& dateB,
                 const QString& idB);

} // namespace pv::search
