/*
 * Writes and deletes message rows through prepared statements, then runs a search and collects the
 * keys it hands over. Each write or delete has its own transaction and commits before it returns,
 * so a later search on the same connection finds the change. Inserts and deletes turn the date
 * text into a timestamp through the same parser, which keeps the two-part key equal on both sides.
 * The write helpers use fatal assertions; these leave only the helper, so a caller goes on after a
 * failure unless it checks for one.
 */
#pragma once
// A database in a temporary folder for the search tests, rows written straight by SQL (as
// another program would, NULL columns included), and the searches compared by their keys.

#include "core/search/SearchRunner.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace pvtest::search {

struct SeedRow {
    QString id;
    QString date; // "yyyy/MM/dd HH:mm:ss"
    std::optional<QString> subject;
    std::optional<QString> sender;
    std::optional<QString> body;
};

inline QDateTime seedDate(const QString& text) {
    return QDateTime::fromString(text, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

inline void bindOptional(pv::store::Statement& s, const QString& name,
                         const std::optional<QString>& v) {
    // An empty optional becomes NULL, while an optional holding an empty string is bound as text,
    // so both cases can be seeded.
    if (v)
        s.setText(name, *v);
    else
        s.setNull(name);
}

// Inserts (or with update, rewrites) rows on conn in one transaction.
inline void writeRows(pv::store::Connection& conn, const std::vector<SeedRow>& rows) {
    auto tx = conn.begin();
    ASSERT_TRUE(tx.ok()) << tx.error().toStdString();
    // Matching on id and date makes a row with the same pair overwrite the other three columns;
    // the same id with another date becomes a new row.
    auto s = pv::store::Statement::prepare(
        tx.value(), QStringLiteral("update or insert into Message_IdxTbl (Message_ID, "
                                   "Message_Date, Message_Subject, Sender_Name, MailBody) "
                                   "values (:I, :D, :S, :N, :B) matching (Message_ID, "
                                   "Message_Date)"));
    ASSERT_TRUE(s.ok()) << s.error().toStdString();
    for (const SeedRow& r : rows) {
        s->setText(QStringLiteral("I"), r.id);
        s->setDateTime(QStringLiteral("D"), seedDate(r.date));
        bindOptional(s.value(), QStringLiteral("S"), r.subject);
        bindOptional(s.value(), QStringLiteral("N"), r.sender);
        bindOptional(s.value(), QStringLiteral("B"), r.body);
        auto e = s->execute();
        ASSERT_TRUE(e.ok()) << e.error().toStdString();
    }
    auto c = tx->commit();
    ASSERT_TRUE(c.ok()) << c.error().toStdString();
}

inline void deleteRow(pv::store::Connection& conn, const QString& id, const QString& date) {
    auto tx = conn.begin();
    ASSERT_TRUE(tx.ok());
    auto s = pv::store::Statement::prepare(
        tx.value(), QStringLiteral("delete from Message_IdxTbl where Message_ID = :I and "
                                   "Message_Date = :D"));
    ASSERT_TRUE(s.ok());
    s->setText(QStringLiteral("I"), id);
    s->setDateTime(QStringLiteral("D"), seedDate(date));
    ASSERT_TRUE(s->execute().ok());
    ASSERT_TRUE(tx->commit().ok());
}

struct SearchRun {
    QStringList ids; // in the order handed over
    pv::search::SearchOutcome outcome;
};

inline SearchRun search(pv::store::Connection& conn, const pv::search::SearchFilter& f,
                        bool forceScan) {
    SearchRun run;
    pv::search::SearchOptions options;
    options.forceScan = forceScan;
    // The callback appends straight to run.ids, so keys handed over before a failure stay in the
    // result.
    auto r = pv::search::runSearch(conn, f, options, [&](const pv::store::MailViewRow& row) {
        run.ids << row.MESSAGE_ID;
        return true;
    });
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    // After a failure outcome keeps its default value, because EXPECT does not leave the function.
    if (r) run.outcome = r.value();
    return run;
}

} // namespace pvtest::search
