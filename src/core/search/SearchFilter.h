#pragma once
// The search of the stored-message list: what the user asks for (a date range, subject and
// sender patterns, body keyword lines) turned into the list's row filter. Every typed text
// travels as a bound value; the condition is made of fixed fragments only, so a subject such
// as x' OR 1=1 -- is searched for literally.
//
// Meaning: the first day from 00:00 to the end of the last day; "*" and "?" in the subject
// and sender stand for any run of characters and one character, every other character
// (also "%" and "_") for itself; a missing subject or sender counts as empty text; each
// non-blank body line is a keyword whose blanks (U+0020, U+3000) mean "followed anywhere
// later by"; lines are joined by "or" or "and"; letter case counts.

#include "core/base/Result.h"
#include "core/store/ListFilter.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace pv::search {

// The message shown for a first day after the last one; no filter is set then.
inline const QString kReversedRange =
    QStringLiteral("日付範囲がとれません\r\n再度設定してください");

struct SearchCriteria {
    QDate fromDate;        // first day of the range
    QDate toDate;          // last day of the range, included whole
    QString subject;       // pattern as typed; empty: no subject condition
    QString senderName;    // pattern as typed; empty: no sender condition
    QStringList bodyLines; // keyword lines as typed
    bool andMode = false;  // false: "or 接続", true: "and 接続"
};

// One body keyword line: the literal pieces that must appear in this order.
struct BodyKeyword {
    QStringList pieces;
};

struct SearchFilter {
    store::ListFilter filter; // the exact condition over MAIL_VIEW with its bound values
    // The same condition for checking candidates picked by their keys: the date bounds are
    // written so the engine does not scan the date index for them (the keys lead instead).
    store::ListFilter candidateFilter;
    // The conditions other than the body keywords (dates, subject, sender), for rows whose
    // body the search decides itself: as in filter, and as in candidateFilter.
    store::ListFilter rowFilter;
    store::ListFilter rowCandidateFilter;
    // The body keywords' condition alone (a fixed fragment) with its bound values.
    QString bodyCondition;
    std::vector<std::pair<QString, QString>> bodyValues;
    QDateTime from;                    // first day 00:00
    QDateTime toExclusive;             // the day after the last day, 00:00
    std::vector<BodyKeyword> keywords; // the non-blank body lines, in order
    bool andMode = false;
};

// The condition for the criteria; fails with kReversedRange when the first day is later
// than the last one (the caller keeps the filter it had).
Result<SearchFilter> BuildSearchFilter(const SearchCriteria& criteria);

// The LIKE pattern (escape character "\") of a typed subject or sender pattern.
QString likePatternFromWildcards(const QString& typed);
// The pieces of a body keyword line: split at blanks, ideographic spaces and line ends.
QStringList keywordPieces(const QString& line);
// The LIKE pattern (escape character "\") for pieces that follow one another anywhere.
QString likePatternFromPieces(const QStringList& pieces);

} // namespace pv::search
