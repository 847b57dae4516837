/*
 * Keeps a gram index of message bodies in Firebird tables and uses it to propose which messages
 * may hold a set of keywords. Message changes queue up in PV_SEARCH_LOG; catchUpSearchIndex drains
 * that log in batches, where applyBatch writes a batch's bodies as one new segment and mergeOnce
 * then folds the newest segments together. Postings are not edited when a message changes: its
 * document number is deleted from PV_SEARCH_DOC, and a number without a row there is dead until a
 * merge drops it. Searches go through searchIndexPresent, then candidateDocuments for numbers,
 * then indexedMessages to turn numbers into messages. Both upkeep steps update the single state
 * row before reading anything, which keeps them from running at the same time.
 */
#include "core/search/SearchIndex.h"

#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QIODevice>
#include <QSet>
#include <algorithm>
#include <unordered_map>

namespace pv::search {

using store::Connection;
using store::Cursor;
using store::Statement;
using store::Transaction;

namespace {

// Version 1: postings of grams only. Version 2: also the mark of oversized bodies, which an
// older program would not propose; the first such body lifts the version, so an older
// program takes the index as absent and scans (it reads version 1 only).
constexpr int kFormatVersion = 1;
constexpr int kFormatVersionWithOversized = 2;
// One catch-up transaction indexes at most this many messages, or this many grams, so its
// memory stays bounded (about 8 bytes a gram).
constexpr int kMessagesPerSegment = 4000;
// Checked after a message has been added, so a batch can pass this by the grams of its last
// message. At 8 bytes a gram the limit comes to about 64 MB.
constexpr qint64 kGramsPerSegment = 8'000'000;
// Up to this many segments are left as they are (a search reads one bucket row of each);
// beyond it the newest two are merged when of similar size, and always beyond kMaxSegments.
constexpr int kFreeSegments = 4;
constexpr int kMaxSegments = 24;
// Number of markers in the lookup statement of indexedMessages; each run binds all of them.
constexpr int kResolveBatch = 128;

// Errors arrive here as text, so a conflict is recognised by its words. Callers turn a match into
// "busy, try later" and pass any other error on as a failure.
bool isLockConflict(const QString& text) {
    return text.contains(QLatin1String("conflict"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("deadlock"), Qt::CaseInsensitive);
}

// With a cache, a missing row and a null value both come back as 0. That matters for sum() over an
// empty table, which yields one row holding null.
Result<qint64> cachedScalar(const Transaction& tx, const QString& sql, SearchStatements* cache) {
    if (!cache) return queryInteger(tx, sql);
    auto stmt = cache->get(tx, sql);
    if (!stmt) return makeError(stmt.error());
    auto c = stmt.value()->open();
    if (!c) return makeError(c.error());
    auto row = c->next();
    if (!row) return makeError(row.error());
    if (!row.value() || c->isNull(0)) return qint64(0);
    return c->integer(0);
}

// A statement from the cache, or prepared into local when there is none.
Result<Statement*> statementFor(const Transaction& tx, const QString& sql, SearchStatements* cache,
                                std::optional<Statement>& local) {
    // The pointer belongs to the cache or points into local, so the caller must keep local alive
    // for as long as it uses the statement.
    if (cache) return cache->get(tx, sql);
    auto s = Statement::prepare(tx, sql);
    if (!s) return makeError(s.error());
    local.emplace(std::move(s.value()));
    return &*local;
}

// Takes the index's upkeep lock (the state row) without waiting: false when another
// connection holds it.
Result<bool> takeUpkeepLock(Transaction& tx) {
    // The updated row stays locked until this transaction ends. Under a snapshot the update also
    // conflicts when another connection changed the row and committed after the snapshot began.
    // Success therefore means that what this transaction reads already includes the last holder's
    // work, which is why the lock is taken before any reading.
    auto r = tx.execute(
        QStringLiteral("update PV_SEARCH_STATE set GENERATION = GENERATION + 1 where ID = 1"));
    if (r) return true;
    if (isLockConflict(r.error())) return false;
    return makeError(r.error());
}

// Feeds a body's blob segments to a gram collector; refuses more once it is full, which
// ends the read of the blob.
class GramSink : public QIODevice {
public:
    explicit GramSink(GramCollector& collector) : m_collector(collector) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        // Returning -1 makes the blob copy fail on purpose. The caller tells this from a real read
        // error by asking the collector whether it is oversized.
        return m_collector.addUtf8(data, qsizetype(size)) ? size : -1;
    }

private:
    GramCollector& m_collector;
};

// The document numbers first to last are an inclusive range. After a merge the range can have
// holes, so count may be smaller than last - first + 1.
struct Segment {
    qint64 id = 0, first = 0, last = 0, count = 0;
};

// Ordered by id, which rises with each new segment, so the last two entries are the newest.
// mergeOnce relies on this order.
Result<std::vector<Segment>> listSegments(const Transaction& tx) {
    auto stmt = Statement::prepare(tx, QStringLiteral("select SEG_ID, FIRST_DOC, LAST_DOC, "
                                                      "DOC_COUNT from PV_SEARCH_SEGMENT "
                                                      "order by SEG_ID"));
    if (!stmt) return makeError(stmt.error());
    std::vector<Segment> out;
    const auto walked = forEachRow(stmt->open(), [&](const Cursor& c) {
        out.push_back(Segment{c.integer(0), c.integer(1), c.integer(2), c.integer(3)});
    });
    if (!walked) return walked.errorValue();
    return out;
}

// Postings of one new segment, gathered per bucket.
class SegmentBuilder {
public:
    SegmentBuilder() : m_buckets(kBucketCount) {}
    // Copies the grams into the buckets, so the caller may free its own list afterwards.
    void add(DocNo doc, const std::vector<GramKey>& grams) {
        for (const GramKey g : grams)
            m_buckets[size_t(bucketOf(g))].push_back({g, doc});
    }
    // Empties the bucket as it encodes it, so a second call for the same bucket gives an empty
    // writer. Freeing each bucket at once lets memory shrink while the segment is being written.
    PostingWriter encode(int bucket) {
        auto& pairs = m_buckets[size_t(bucket)];
        // Sorting by gram, then by document, brings equal grams together and puts their documents
        // in ascending order. For example (g2,5), (g1,7), (g1,5) becomes g1 with 5 and 7, then g2
        // with 5. The merge of two segments later depends on the ascending grams.
        std::sort(pairs.begin(), pairs.end());
        PostingWriter w;
        std::vector<DocNo> docs;
        for (size_t i = 0; i < pairs.size();) {
            const GramKey g = pairs[i].first;
            docs.clear();
            for (; i < pairs.size() && pairs[i].first == g; ++i)
                docs.push_back(pairs[i].second);
            w.add(g, docs);
        }
        pairs.clear();
        pairs.shrink_to_fit();
        return w;
    }

private:
    std::vector<std::vector<std::pair<GramKey, DocNo>>> m_buckets;
};

// Firebird generators stand outside transaction control: a rolled back transaction leaves a gap in
// the ids, and no other transaction is given the same number.
Result<qint64> newSegmentId(const Transaction& tx) {
    return queryInteger(tx, QStringLiteral("select gen_id(PV_SEARCH_SEG_SEQ, 1) from rdb$database"));
}

Result<void> insertSegmentRow(const Transaction& tx, const Segment& s) {
    auto stmt = Statement::prepare(tx, QStringLiteral("insert into PV_SEARCH_SEGMENT (SEG_ID, "
                                                      "FIRST_DOC, LAST_DOC, DOC_COUNT) values "
                                                      "(:S, :F, :L, :N)"));
    if (!stmt) return makeError(stmt.error());
    stmt->setInteger(QStringLiteral("S"), s.id);
    stmt->setInteger(QStringLiteral("F"), s.first);
    stmt->setInteger(QStringLiteral("L"), s.last);
    stmt->setInteger(QStringLiteral("N"), s.count);
    return stmt->execute();
}

class PostingInserter {
public:
    static Result<PostingInserter> prepare(const Transaction& tx) {
        auto stmt = Statement::prepare(tx, QStringLiteral("insert into PV_SEARCH_POSTING "
                                                          "(BUCKET, SEG_ID, GRAMS) values "
                                                          "(:B, :S, :G)"));
        if (!stmt) return makeError(stmt.error());
        PostingInserter p;
        p.m_stmt = std::move(stmt.value());
        return p;
    }
    Result<void> insert(int bucket, qint64 segment, const PostingWriter& w) {
        // A bucket without grams gets no row, so readers must treat a missing row as an empty
        // posting list.
        if (w.isEmpty()) return {};
        m_stmt.setInteger(QStringLiteral("B"), bucket);
        m_stmt.setInteger(QStringLiteral("S"), segment);
        m_stmt.setBytes(QStringLiteral("G"), w.bytes());
        return m_stmt.execute();
    }

private:
    Statement m_stmt;
};

// applied counts log rows read, repeated ones included, not messages indexed. Zero with busy unset
// means the log was empty, and catchUpSearchIndex takes that as its signal to stop.
struct BatchResult {
    qint64 applied = 0;
    bool busy = false;
};

// Applies the oldest logged changes in one transaction.
Result<BatchResult> applyBatch(Connection& conn) {
    auto tx = conn.beginSnapshot(false, false);
    if (!tx) return makeError(tx.error());
    auto locked = takeUpkeepLock(tx.value());
    if (!locked) return makeError(locked.error());
    if (!locked.value()) return BatchResult{0, true};

    // The left join reads the message as it is now, not as it was when logged. A row without a
    // partner means the message has since been deleted, which the last column reports as 0; a null
    // body alone could not tell the two apart.
    auto read = Statement::prepare(
        *tx, QStringLiteral("select first %1 l.SEQ, l.Message_ID, l.Message_Date, i.MailBody, "
                            "case when i.Message_ID is null then 0 else 1 end "
                            "from PV_SEARCH_LOG l left join Message_IdxTbl i "
                            "on i.Message_ID = l.Message_ID and i.Message_Date = l.Message_Date "
                            "order by l.SEQ")
                 .arg(kMessagesPerSegment));
    if (!read) return makeError(read.error());
    auto forget = Statement::prepare(*tx, QStringLiteral("delete from PV_SEARCH_DOC where "
                                                         "Message_ID = :I and Message_Date = :D"));
    if (!forget) return makeError(forget.error());

    struct NewDoc {
        QString id;
        QDateTime date;
        std::vector<GramKey> grams;
    };
    std::vector<NewDoc> docs;
    QSet<QString> seen;
    // lastSeq ends at the last row actually read. The delete at the end uses it as its bound, so
    // rows beyond an early stop stay in the log.
    qint64 lastSeq = -1, rows = 0, grams = 0;
    {
        auto c = read->open();
        if (!c) return makeError(c.error());
        for (;;) {
            auto row = c->next();
            if (!row) return makeError(row.error());
            if (!row.value()) break;
            lastSeq = c->integer(0);
            ++rows;
            const QString id = c->text(1);
            const QDateTime date = c->dateTime(2).value_or(QDateTime());
            // The null character keeps id and date apart, so that two different pairs cannot run
            // together into the same key.
            const QString key = id + QChar(0) + date.toString(Qt::ISODateWithMs);
            // One visit per message is enough because the join already gives its current body.
            // With log rows A, B, A the third is skipped: rows is 3, but only two documents are
            // made, and all three log rows are removed.
            if (seen.contains(key)) continue;
            seen.insert(key);
            forget->setText(QStringLiteral("I"), id);
            forget->setDateTime(QStringLiteral("D"), date);
            // A changed message loses its old number here and gets a new one below. Its old
            // postings remain, but the number in them no longer resolves to a message.
            if (auto r = forget->execute(); !r) return makeError(r.error());
            if (c->integer(4) == 0) continue; // deleted: its postings die with its number
            // The body streams through the collector in blob segments; a giant stops it at
            // its limits and is marked oversized instead of being held whole.
            GramCollector collector;
            if (!c->isNull(3)) {
                GramSink sink(collector);
                sink.open(QIODevice::WriteOnly);
                auto read = c->blobToDevice(3, sink);
                // When the collector refused more data the failed copy is expected, and the
                // message goes on as oversized. Any other failure ends the batch before its
                // commit, so the log rows remain.
                if (!read && !collector.oversized()) return makeError(read.error());
            }
            // A message whose body is null is numbered as well; its collector has simply received
            // nothing.
            docs.push_back(NewDoc{id, date, collector.take()});
            grams += qint64(docs.back().grams.size());
            if (grams >= kGramsPerSegment) break;
        }
    }
    if (rows == 0) return BatchResult{};

    // A batch of deletions alone has no documents, so it writes no segment and goes straight to
    // clearing its log rows.
    if (!docs.empty()) {
        auto last = queryInteger(*tx, QStringLiteral("select gen_id(PV_SEARCH_DOC_SEQ, %1) from "
                                               "rdb$database")
                                    .arg(docs.size()));
        if (!last) return makeError(last.error());
        // The generator is moved by the whole batch in one call and returns the last number of the
        // block. From 100, three documents give last 103 and first 101, so they become 101, 102
        // and 103.
        const qint64 first = last.value() - qint64(docs.size()) + 1;
        auto insert = Statement::prepare(*tx, QStringLiteral("insert into PV_SEARCH_DOC (DOC_NO, "
                                                             "Message_ID, Message_Date) values "
                                                             "(:N, :I, :D)"));
        if (!insert) return makeError(insert.error());
        SegmentBuilder builder;
        bool anyOversized = false;
        for (size_t k = 0; k < docs.size(); ++k) {
            const qint64 no = first + qint64(k);
            insert->setInteger(QStringLiteral("N"), no);
            insert->setText(QStringLiteral("I"), docs[k].id);
            insert->setDateTime(QStringLiteral("D"), docs[k].date);
            if (auto r = insert->execute(); !r) return makeError(r.error());
            if (docs[k].grams.size() == 1 && docs[k].grams.front() == kOversizedGram)
                anyOversized = true;
            builder.add(DocNo(no), docs[k].grams);
            // The builder has its own copy by now. Swapping with an empty vector releases the
            // memory, which clear() would keep as capacity.
            std::vector<GramKey>().swap(docs[k].grams);
        }
        // The version rises in the same transaction as the postings that need it, so no reader
        // sees the oversized mark under the lower version. The condition keeps it from ever being
        // lowered, and arg() fills both places of %1.
        if (anyOversized) {
            // The state row is this transaction's already (the upkeep lock).
            if (auto r = tx->execute(QStringLiteral("update PV_SEARCH_STATE set FORMAT_VERSION = "
                                                    "%1 where ID = 1 and FORMAT_VERSION < %1")
                                         .arg(kFormatVersionWithOversized));
                !r)
                return makeError(r.error());
        }
        auto seg = newSegmentId(*tx);
        if (!seg) return makeError(seg.error());
        auto postings = PostingInserter::prepare(*tx);
        if (!postings) return makeError(postings.error());
        // The segment row and its bucket rows are written in this one transaction, so a search
        // sees the new segment whole or not at all.
        for (int b = 0; b < kBucketCount; ++b) {
            if (auto r = postings->insert(b, seg.value(), builder.encode(b)); !r)
                return makeError(r.error());
        }
        const Segment s{seg.value(), first, last.value(), qint64(docs.size())};
        if (auto r = insertSegmentRow(*tx, s); !r) return makeError(r.error());
    }

    // The snapshot does not see rows logged after it began, so this removes exactly the
    // rows read above.
    auto done =
        Statement::prepare(*tx, QStringLiteral("delete from PV_SEARCH_LOG where SEQ <= :S"));
    if (!done) return makeError(done.error());
    done->setInteger(QStringLiteral("S"), lastSeq);
    if (auto r = done->execute(); !r) return makeError(r.error());
    if (auto r = tx->commit(); !r) {
        // Nothing of the batch was applied in this case. Its rows are still in the log, and a
        // later catch-up reads them again.
        if (isLockConflict(r.error())) return BatchResult{0, true};
        return makeError(r.error());
    }
    return BatchResult{rows, false};
}

// Merges the two newest segments when there are more than a few and the newer has grown to
// more than half of the older (so there are about log2(messages) segments), dropping the
// postings of deleted messages.
Result<bool> mergeOnce(Connection& conn) {
    auto tx = conn.beginSnapshot(false, false);
    if (!tx) return makeError(tx.error());
    auto locked = takeUpkeepLock(tx.value());
    if (!locked) return makeError(locked.error());
    if (!locked.value()) return false;
    auto segs = listSegments(*tx);
    if (!segs) return makeError(segs.error());
    const size_t n = segs->size();
    if (n < 2) return false;
    // Taking neighbours keeps the merged range first to last free of other segments' numbers.
    // Numbers are handed out under the upkeep lock, so all those in a are lower than those in b.
    const Segment a = (*segs)[n - 2], b = (*segs)[n - 1];
    const bool similar = b.count * 2 > a.count;
    // Sizes 4000 and 4000 are similar (8000 > 4000); 8000 followed by 4000 is not, since 8000 is
    // not more than 8000. So with five segments the first pair merges and the second is left
    // alone, while with 25 segments either pair merges.
    if (n <= size_t(kFreeSegments) || (!similar && n <= size_t(kMaxSegments))) return false;

    // Numbers in the merged range that still belong to a message, in ascending order as the binary
    // search in isLive requires.
    std::vector<DocNo> live;
    {
        auto stmt = Statement::prepare(*tx, QStringLiteral("select DOC_NO from PV_SEARCH_DOC "
                                                           "where DOC_NO between :F and :L "
                                                           "order by DOC_NO"));
        if (!stmt) return makeError(stmt.error());
        stmt->setInteger(QStringLiteral("F"), a.first);
        stmt->setInteger(QStringLiteral("L"), b.last);
        const auto walked =
            forEachRow(stmt->open(), [&](const Cursor& c) { live.push_back(DocNo(c.integer(0))); });
        if (!walked) return walked.errorValue();
    }
    // The merged segment takes a fresh id, higher than the existing ones. It therefore stays last
    // in the list and can be merged again with the one before it.
    auto seg = newSegmentId(*tx);
    if (!seg) return makeError(seg.error());
    auto read = Statement::prepare(*tx, QStringLiteral("select SEG_ID, GRAMS from "
                                                       "PV_SEARCH_POSTING where BUCKET = :B and "
                                                       "(SEG_ID = :A or SEG_ID = :C)"));
    auto drop = Statement::prepare(*tx, QStringLiteral("delete from PV_SEARCH_POSTING where "
                                                       "BUCKET = :B and (SEG_ID = :A or "
                                                       "SEG_ID = :C)"));
    auto postings = PostingInserter::prepare(*tx);
    if (!read) return makeError(read.error());
    if (!drop) return makeError(drop.error());
    if (!postings) return makeError(postings.error());
    const auto isLive = [&](DocNo d) { return std::binary_search(live.begin(), live.end(), d); };
    for (int bucket = 0; bucket < kBucketCount; ++bucket) {
        // A segment without a row for this bucket leaves its array empty. The rows come in no set
        // order, so the segment id decides which array each one fills.
        QByteArray older, newer;
        read->setInteger(QStringLiteral("B"), bucket);
        read->setInteger(QStringLiteral("A"), a.id);
        read->setInteger(QStringLiteral("C"), b.id);
        {
            const auto walked = forEachRow(read->open(), [&](const Cursor& c) -> Result<void> {
                auto bytes = c.blobBytes(1);
                if (!bytes) return bytes.errorValue();
                (c.integer(0) == a.id ? older : newer) = bytes.value();
                return {};
            });
            if (!walked) return walked.errorValue();
        }
        // Neither segment has postings in this bucket, so there is nothing to delete or write.
        if (older.isEmpty() && newer.isEmpty()) continue;
        PostingReader ra(older), rb(newer);
        bool hasA = ra.next(), hasB = rb.next();
        PostingWriter w;
        std::vector<DocNo> docs, kept;
        while (hasA || hasB) {
            // Takes the smaller of the two current grams, or the one from the reader that still
            // has any. When both stand on the same gram, both blocks below run and the documents
            // are joined under it. Grams 1, 3 and 1, 2 give 1, 2, 3, with 1 holding the documents
            // of both.
            const GramKey g = !hasB || (hasA && ra.gram() < rb.gram()) ? ra.gram() : rb.gram();
            docs.clear();
            if (hasA && ra.gram() == g) {
                ra.docs(docs);
                hasA = ra.next();
            }
            // Appended after the older segment's documents. As these numbers are higher, the list
            // stays ascending without another sort.
            if (hasB && rb.gram() == g) {
                rb.docs(docs);
                hasB = rb.next();
            }
            kept.clear();
            for (const DocNo d : docs)
                if (isLive(d)) kept.push_back(d);
            w.add(g, kept);
        }
        drop->setInteger(QStringLiteral("B"), bucket);
        drop->setInteger(QStringLiteral("A"), a.id);
        drop->setInteger(QStringLiteral("C"), b.id);
        // Old rows go and the merged row comes in the same transaction, so a search finds either
        // the two old segments or the new one, never a bucket counted twice.
        if (auto r = drop->execute(); !r) return makeError(r.error());
        if (auto r = postings->insert(bucket, seg.value(), w); !r) return makeError(r.error());
    }
    auto dropSegs = Statement::prepare(*tx, QStringLiteral("delete from PV_SEARCH_SEGMENT where "
                                                           "SEG_ID = :A or SEG_ID = :C"));
    if (!dropSegs) return makeError(dropSegs.error());
    dropSegs->setInteger(QStringLiteral("A"), a.id);
    dropSegs->setInteger(QStringLiteral("C"), b.id);
    if (auto r = dropSegs->execute(); !r) return makeError(r.error());
    // The count is taken again from the live numbers, so this is where deleted messages leave
    // DOC_COUNT.
    if (auto r = insertSegmentRow(*tx, Segment{seg.value(), a.first, b.last, qint64(live.size())});
        !r)
        return makeError(r.error());
    if (auto r = tx->commit(); !r) {
        // Losing a merge does no harm to the index: both segments are still there, and a later
        // catch-up can merge them.
        if (isLockConflict(r.error())) return false;
        return makeError(r.error());
    }
    return true;
}

} // namespace

Result<store::Statement*> SearchStatements::get(const Transaction& tx, const QString& sql) {
    const void* att = tx.connection() ? tx.connection()->handle() : nullptr;
    const quint64 serial = tx.connection() ? tx.connection()->attachSerial() : 0;
    // A prepared statement is tied to its attachment. The serial is compared as well as the
    // handle, because a later attachment could get the same handle value as a closed one.
    if (att != m_attachment || serial != m_attachSerial) { // a new attachment
        m_statements.clear();
        m_attachment = att;
        m_attachSerial = serial;
    }
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        auto s = Statement::prepare(tx, sql);
        if (!s) return makeError(s.error());
        it = m_statements.emplace(sql, std::make_unique<Statement>(std::move(s.value()))).first;
    }
    // Cached statements outlive the transaction they were prepared in, so each use must move them
    // to the current one. The returned pointer stays valid through later calls, until a change of
    // attachment clears the cache.
    it->second->setTransaction(tx);
    return it->second.get();
}

Result<bool> searchIndexPresent(const Transaction& tx, SearchStatements* cache) {
    // The system table is asked first because the state table may not exist, and a select from it
    // would then fail instead of answering "absent". An inactive trigger also counts as absent:
    // changes would go unlogged and searches would miss them.
    auto n = cachedScalar(
        tx,
        QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = "
                       "'PV_SEARCH_CAPTURE' and coalesce(RDB$TRIGGER_INACTIVE, 0) = 0"),
        cache);
    if (!n) return makeError(n.error());
    if (n.value() == 0) return false;
    auto v = cachedScalar(
        tx, QStringLiteral("select FORMAT_VERSION from PV_SEARCH_STATE where ID = 1"), cache);
    if (!v) return makeError(v.error());
    return v.value() == kFormatVersion || v.value() == kFormatVersionWithOversized;
}

Result<void> createSearchIndex(Connection& conn, const IndexProgress& progress) {
    {
        auto tx = conn.begin();
        if (!tx) return makeError(tx.error());
        auto n = queryInteger(*tx, QStringLiteral("select count(*) from RDB$RELATIONS where "
                                            "RDB$RELATION_NAME = 'PV_SEARCH_STATE'"));
        if (!n) return makeError(n.error());
        if (n.value() != 0) return makeError(QStringLiteral("検索インデックスは既にあります"));
    }
    // Each statement is committed by itself, since Firebird makes new tables and triggers usable
    // to later statements at commit. A failure part way leaves the earlier objects in place.
    for (const QString& stmt : store::splitScript(store::schemaSection(kSearchIndexSection))) {
        auto tx = conn.begin();
        if (!tx) return makeError(tx.error());
        if (auto r = tx->execute(stmt); !r) return r;
        if (auto r = tx->commit(); !r) return r;
    }
    {
        // Every message stored so far is noted once; changes made meanwhile are noted by the
        // trigger as well, which only indexes them twice.
        auto tx = conn.begin();
        if (!tx) return makeError(tx.error());
        if (auto r = tx->execute(QStringLiteral(
                "insert into PV_SEARCH_LOG (SEQ, Message_ID, Message_Date) select next value "
                "for PV_SEARCH_LOG_SEQ, Message_ID, Message_Date from Message_IdxTbl"));
            !r)
            return r;
        if (auto r = tx->commit(); !r) return r;
    }
    // Only an error makes creation fail. If another connection holds the upkeep lock, the
    // remaining rows stay in the log for a later catch-up.
    auto r = catchUpSearchIndex(conn, -1, progress);
    if (!r) return makeError(r.error());
    return {};
}

Result<void> dropSearchIndex(Connection& conn) {
    // The trigger goes first, so that a message change made meanwhile does not fire it against
    // tables already gone. From then on searchIndexPresent also answers false.
    const char* statements[] = {
        "drop trigger PV_SEARCH_CAPTURE",  "drop table PV_SEARCH_POSTING",
        "drop table PV_SEARCH_HIT",        "drop table PV_SEARCH_SEGMENT",
        "drop table PV_SEARCH_DOC",        "drop table PV_SEARCH_LOG",
        "drop table PV_SEARCH_STATE",      "drop sequence PV_SEARCH_LOG_SEQ",
        "drop sequence PV_SEARCH_DOC_SEQ", "drop sequence PV_SEARCH_SEG_SEQ",
    };
    QString firstError;
    for (const char* sql : statements) {
        auto tx = conn.begin();
        if (!tx) return makeError(tx.error());
        auto r = tx->execute(QString::fromLatin1(sql));
        if (r) r = tx->commit();
        // A missing object is not an error, so a partly created or partly dropped index can be
        // removed too. Other failures do not stop the loop; the first is kept and reported once
        // the remaining drops have been tried.
        if (!r && firstError.isEmpty() && !r.error().contains(QLatin1String("not found")) &&
            !r.error().contains(QLatin1String("does not exist")))
            firstError = r.error();
    }
    if (!firstError.isEmpty()) return makeError(firstError);
    return {};
}

Result<CatchUpResult> catchUpSearchIndex(Connection& conn, qint64 maxChanges,
                                         const IndexProgress& progress) {
    CatchUpResult result;
    qint64 total = 0;
    if (progress) {
        auto tx = conn.begin();
        if (!tx) return makeError(tx.error());
        auto n = pendingSearchChanges(*tx, -1);
        if (!n) return makeError(n.error());
        total = n.value();
        progress(0, total);
    }
    for (;;) {
        // Checked between batches only, so the limit can be passed by most of a batch. With
        // maxChanges 5000 and full batches of 4000, the loop stops at 8000. A negative limit means
        // no limit, and complete is set only when a batch finds the log empty.
        if (maxChanges >= 0 && result.applied >= maxChanges) break;
        auto batch = applyBatch(conn);
        if (!batch) return makeError(batch.error());
        if (batch->busy) {
            result.busy = true;
            return result;
        }
        if (batch->applied == 0) {
            result.complete = true;
            break;
        }
        result.applied += batch->applied;
        // One merge can make the next one due. With 64, 32, 16, 8, 4 and 4 thousand documents, the
        // last two become 8, those merge with the 8 before them into 16, and the loop ends at four
        // segments.
        for (;;) {
            auto merged = mergeOnce(conn);
            if (!merged) return makeError(merged.error());
            if (!merged.value()) break;
        }
        // Messages logged after the count was taken can push applied past total, so the larger of
        // the two is reported and progress does not exceed its end.
        if (progress) progress(result.applied, qMax(total, result.applied));
    }
    return result;
}

Result<qint64> pendingSearchChanges(const Transaction& tx, qint64 limit, SearchStatements* cache) {
    if (limit < 0)
        return cachedScalar(tx, QStringLiteral("select count(*) from PV_SEARCH_LOG"), cache);
    // The inner select stops after limit rows, so asking whether many changes wait stays cheap on
    // a long log. The result is then at most limit.
    return cachedScalar(tx,
                        QStringLiteral("select count(*) from (select first %1 SEQ from "
                                       "PV_SEARCH_LOG)")
                            .arg(limit),
                        cache);
}

Result<std::optional<CandidateSet>> candidateDocuments(const Transaction& tx,
                                                       const std::vector<BodyKeyword>& keywords,
                                                       bool andMode, SearchStatements* cache) {
    using Docs = std::vector<DocNo>;
    // Declared before read, which may point into it; it must live until the last bucket has been
    // fetched.
    std::optional<Statement> local;
    auto read = statementFor(
        tx, QStringLiteral("select GRAMS from PV_SEARCH_POSTING where BUCKET = :B"), cache, local);
    if (!read) return makeError(read.error());
    // Rows already fetched in this call, by bucket. Grams sharing a bucket, across all keywords,
    // cost one query; a bucket with no rows is remembered as well.
    std::unordered_map<int, std::vector<QByteArray>> buckets;
    const auto gramDocs = [&](GramKey g) -> Result<Docs> {
        const int b = bucketOf(g);
        auto it = buckets.find(b);
        if (it == buckets.end()) {
            std::vector<QByteArray> rows;
            read.value()->setInteger(QStringLiteral("B"), b);
            const auto walked =
                forEachRow(read.value()->open(), [&](const Cursor& c) -> Result<void> {
                    auto bytes = c.blobBytes(0);
                    if (!bytes) return bytes.errorValue();
                    rows.push_back(bytes.value());
                    return {};
                });
            if (!walked) return walked.errorValue();
            it = buckets.emplace(b, std::move(rows)).first;
        }
        Docs docs;
        for (const QByteArray& bytes : it->second) {
            PostingReader r(bytes);
            if (r.seek(g)) r.docs(docs);
        }
        // The rows of the segments come in no set order, and the set operations below need sorted
        // input.
        std::sort(docs.begin(), docs.end());
        return docs;
    };

    // Documents too large to be indexed may hold any keyword: every line proposes them.
    auto oversized = gramDocs(kOversizedGram);
    if (!oversized) return makeError(oversized.error());
    CandidateSet out;
    out.oversized = std::move(oversized.value());
    out.exact = true;
    std::optional<Docs> combined;
    bool anyNarrowing = false;
    for (const BodyKeyword& k : keywords) {
        std::vector<GramKey> grams;
        for (const QString& piece : k.pieces) {
            const auto g = pieceGrams(piece);
            grams.insert(grams.end(), g.begin(), g.end());
        }
        std::sort(grams.begin(), grams.end());
        grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
        // A keyword too short to give a gram cannot narrow anything. In OR mode it could match any
        // message, so the whole answer is "no proposal"; in AND mode the other keywords still
        // narrow, but the result is no longer exact.
        if (grams.empty()) {
            if (!andMode) return std::optional<CandidateSet>(); // this line alone needs the scan
            out.exact = false;
            continue;
        }
        anyNarrowing = true;
        if (!keywordIsItsOwnGram(k)) out.exact = false;
        std::vector<Docs> lists;
        for (const GramKey g : grams) {
            auto d = gramDocs(g);
            if (!d) return makeError(d.error());
            lists.push_back(std::move(d.value()));
        }
        // Starting from the shortest list keeps the intermediate results small, and the loop stops
        // as soon as nothing is left.
        std::sort(lists.begin(), lists.end(),
                  [](const Docs& x, const Docs& y) { return x.size() < y.size(); });
        Docs line = std::move(lists.front());
        for (size_t i = 1; i < lists.size() && !line.empty(); ++i) {
            Docs next;
            std::set_intersection(line.begin(), line.end(), lists[i].begin(), lists[i].end(),
                                  std::back_inserter(next));
            line.swap(next);
        }
        // Added to each keyword's line before lines are combined, so oversized documents survive
        // an AND. With oversized {7} and lines {3,5} and {5,9}, the lines become {3,5,7} and
        // {5,7,9}: AND gives {5,7}, OR gives {3,5,7,9}.
        if (!out.oversized.empty()) {
            Docs next;
            std::set_union(line.begin(), line.end(), out.oversized.begin(), out.oversized.end(),
                           std::back_inserter(next));
            line.swap(next);
        }
        if (!combined) {
            combined = std::move(line);
        } else {
            Docs next;
            if (andMode)
                std::set_intersection(combined->begin(), combined->end(), line.begin(), line.end(),
                                      std::back_inserter(next));
            else
                std::set_union(combined->begin(), combined->end(), line.begin(), line.end(),
                               std::back_inserter(next));
            combined = std::move(next);
        }
    }
    // No value tells the caller that the index cannot narrow this search, as with no keywords at
    // all. It differs from a set with no documents, which means that nothing matches. The numbers
    // returned may include deleted messages; indexedMessages leaves those out.
    if (!anyNarrowing) return std::optional<CandidateSet>();
    out.docs = std::move(*combined);
    return std::optional<CandidateSet>(std::move(out));
}

bool keywordIsItsOwnGram(const BodyKeyword& keyword) {
    if (keyword.pieces.size() != 1) return false;
    const QString& p = keyword.pieces.front();
    // Counts code points instead of UTF-16 units, as a surrogate pair takes two units. One pair
    // plus one plain letter has size 3 and one low surrogate, so it counts as 2 points.
    const qsizetype points =
        p.size() - std::count_if(p.begin(), p.end(), [](QChar c) { return c.isLowSurrogate(); });
    return points == 2 || points == 3;
}

Result<qint64> indexedDocumentCount(const Transaction& tx, SearchStatements* cache) {
    // Deleted messages stay in this sum until a merge counts their segment again, so it can exceed
    // the number of rows in PV_SEARCH_DOC.
    return cachedScalar(tx, QStringLiteral("select sum(DOC_COUNT) from PV_SEARCH_SEGMENT"), cache);
}

Result<std::vector<IndexedMessage>>
indexedMessages(const Transaction& tx, const std::vector<DocNo>& docs, SearchStatements* cache) {
    // Results are not in the order of docs, and numbers whose message was deleted or indexed anew
    // are missing, so callers should match on the number in each entry.
    std::vector<IndexedMessage> out;
    if (docs.empty()) return out;
    QStringList marks;
    // The number of markers is fixed, so the SQL text is the same for any number of documents and
    // one cached statement serves them all.
    for (int i = 0; i < kResolveBatch; ++i)
        marks << QStringLiteral(":D%1").arg(i);
    std::optional<Statement> local;
    auto prepared = statementFor(tx,
                                 QStringLiteral("select DOC_NO, Message_ID, Message_Date "
                                                "from PV_SEARCH_DOC where DOC_NO in (%1)")
                                     .arg(marks.join(QLatin1Char(','))),
                                 cache, local);
    if (!prepared) return makeError(prepared.error());
    Statement* stmt = prepared.value();
    out.reserve(docs.size());
    for (size_t from = 0; from < docs.size(); from += kResolveBatch) {
        for (int i = 0; i < kResolveBatch; ++i) {
            const size_t k = from + size_t(i);
            // The last batch is padded with -1, since every marker must have a value and the
            // previous batch's numbers would otherwise be found again. With 130 documents the
            // second run binds two numbers and 126 fillers.
            stmt->setInteger(QStringLiteral("D%1").arg(i), k < docs.size() ? qint64(docs[k]) : -1);
        }
        const auto walked = forEachRow(stmt->open(), [&](const Cursor& c) {
            out.push_back(IndexedMessage{DocNo(c.integer(0)), c.text(1),
                                         c.dateTime(2).value_or(QDateTime())});
        });
        if (!walked) return walked.errorValue();
    }
    return out;
}

Result<SearchIndexStats> searchIndexStats(Connection& conn) {
    auto tx = conn.begin();
    if (!tx) return makeError(tx.error());
    SearchIndexStats s;
    auto docs = queryInteger(*tx, QStringLiteral("select count(*) from PV_SEARCH_DOC"));
    auto segs = queryInteger(*tx, QStringLiteral("select count(*) from PV_SEARCH_SEGMENT"));
    auto rows = queryInteger(*tx, QStringLiteral("select count(*) from PV_SEARCH_POSTING"));
    auto bytes = queryInteger(*tx, QStringLiteral("select sum(octet_length(GRAMS)) from "
                                            "PV_SEARCH_POSTING"));
    auto pending = pendingSearchChanges(*tx, -1);
    // All five queries run first, and the first failure in this order is the one reported. No
    // value is read before this check has passed.
    for (const Result<qint64>* r : {&docs, &segs, &rows, &bytes, &pending})
        if (!*r) return makeError(r->error());
    s.documents = docs.value();
    s.segments = segs.value();
    s.postingRows = rows.value();
    s.postingBytes = bytes.value();
    s.pendingChanges = pending.value();
    return s;
}

} // namespace pv::search
