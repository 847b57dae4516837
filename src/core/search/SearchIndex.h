#pragma once
// The body search index inside the message database (objects of the "search index" part of
// sql/schema.sql). Change capture is the database's own: a trigger on Message_IdxTbl notes
// the key of every inserted, changed or deleted message in PV_SEARCH_LOG, whoever writes.
// catchUpSearchIndex applies the noted changes (reads the bodies, writes a new segment of
// postings, removes the applied log rows, all in one transaction) and merges segments as
// they grow. The index is current in a snapshot exactly when the log is empty in it; the
// search then takes candidates from it and lets the engine's LIKE decide.

#include "core/base/Result.h"
#include "core/search/Ngrams.h"
#include "core/search/SearchFilter.h"
#include "core/store/Connection.h"
#include "core/store/Statement.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pv::search {

// Statements of the search prepared once per connection and used again by later searches
// (preparing the larger ones costs milliseconds, more than answering). Dropped when the
// connection is no longer the one they were prepared on.
class SearchStatements {
public:
    SearchStatements() = default;
    SearchStatements(const SearchStatements&) = delete;
    SearchStatements& operator=(const SearchStatements&) = delete;
    Result<store::Statement*> get(const store::Transaction& tx, const QString& sql);

private:
    const void* m_attachment = nullptr;
    quint64 m_attachSerial = 0;
    std::map<QString, std::unique_ptr<store::Statement>> m_statements;
};

// The name of the schema part that holds the index objects.
inline const QString kSearchIndexSection = QStringLiteral("search index");

// Whether the database has the index objects.
Result<bool> searchIndexPresent(const store::Transaction& tx, SearchStatements* cache = nullptr);

using IndexProgress = std::function<void(qint64 done, qint64 total)>;

// Adds the index objects to an existing database and indexes every stored message. Only on
// the user's explicit request. Fails when the objects exist already.
Result<void> createSearchIndex(store::Connection& conn, const IndexProgress& progress = {});

// Removes the index objects (the messages stay as they are).
Result<void> dropSearchIndex(store::Connection& conn);

struct CatchUpResult {
    qint64 applied = 0;    // log rows applied
    bool busy = false;     // another connection is bringing the index up to date
    bool complete = false; // the log was empty when this call ended
};

// Applies up to maxChanges logged changes (all when negative), in transactions of a few
// thousand messages each.
Result<CatchUpResult> catchUpSearchIndex(store::Connection& conn, qint64 maxChanges = -1,
                                         const IndexProgress& progress = {});

// Number of logged changes not yet applied, as the transaction sees them (stops counting at
// limit).
Result<qint64> pendingSearchChanges(const store::Transaction& tx, qint64 limit,
                                    SearchStatements* cache = nullptr);

struct CandidateSet {
    std::vector<DocNo> docs;      // ascending: every document that may match
    std::vector<DocNo> oversized; // ascending: those the index could not read whole
    // Every document of docs that is not oversized matches the keywords (each line is a
    // single piece of two or three code points: its postings are its rows).
    bool exact = false;
};

// The documents that may match the keywords: nothing when the keywords cannot narrow the
// search (a keyword line whose pieces all have a single character, in "or" mode; or no line
// that can narrow, in "and" mode). tx must be a snapshot in which the log is empty.
Result<std::optional<CandidateSet>> candidateDocuments(const store::Transaction& tx,
                                                       const std::vector<BodyKeyword>& keywords,
                                                       bool andMode,
                                                       SearchStatements* cache = nullptr);

// Whether a keyword line is one piece of two or three code points, whose own gram's postings
// are exactly the documents holding it.
bool keywordIsItsOwnGram(const BodyKeyword& keyword);

// About how many messages the index holds (deleted ones count until their segment is merged).
Result<qint64> indexedDocumentCount(const store::Transaction& tx,
                                    SearchStatements* cache = nullptr);

struct IndexedMessage {
    DocNo doc = 0;
    QString messageId;
    QDateTime messageDate;
};

// The messages behind document numbers (numbers of deleted messages are dropped).
Result<std::vector<IndexedMessage>> indexedMessages(const store::Transaction& tx,
                                                    const std::vector<DocNo>& docs,
                                                    SearchStatements* cache = nullptr);

struct SearchIndexStats {
    qint64 documents = 0;
    qint64 segments = 0;
    qint64 postingRows = 0;
    qint64 postingBytes = 0;
    qint64 pendingChanges = 0;
};
Result<SearchIndexStats> searchIndexStats(store::Connection& conn);

} // namespace pv::search
