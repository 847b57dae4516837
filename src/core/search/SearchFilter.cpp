#include "core/search/SearchFilter.h"

namespace pv::search {

namespace {

void appendLiteral(QString& out, QChar c) {
    if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
        out += QLatin1Char('\\');
    out += c;
}

// Other white space, such as a tab, is not a separator and stays inside its piece.
bool isKeywordSeparator(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x3000) || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

} // namespace

// The pattern has no "%" of its own at the ends, so it must cover the whole text: abc finds just
// abc, while *abc* finds it anywhere. For example a*b?_ becomes a%b_\_ here.
QString likePatternFromWildcards(const QString& typed) {
    QString out;
    out.reserve(typed.size() + 8);
    for (const QChar c : typed) {
        if (c == QLatin1Char('*'))
            out += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            out += QLatin1Char('_');
        else
            appendLiteral(out, c);
    }
    return out;
}

// Runs of separators and those at the ends give no empty pieces: " ab  cd" yields ab and cd, and a
// blank line yields an empty list.
QStringList keywordPieces(const QString& line) {
    QStringList pieces;
    QString current;
    for (const QChar c : line) {
        if (isKeywordSeparator(c)) {
            if (!current.isEmpty()) pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty()) pieces << current;
    return pieces;
}

// The pieces ab and c% become %ab%c\%%. An empty list would give "%", which matches any text.
QString likePatternFromPieces(const QStringList& pieces) {
    QString out = QStringLiteral("%");
    for (const QString& piece : pieces) {
        for (const QChar c : piece)
            appendLiteral(out, c);
        out += QLatin1Char('%');
    }
    return out;
}

Result<SearchFilter> BuildSearchFilter(const SearchCriteria& c) {
    if (!c.fromDate.isValid() || !c.toDate.isValid() || c.fromDate > c.toDate)
        return makeError(kReversedRange);
    SearchFilter f;
    f.andMode = c.andMode;
    f.from = QDateTime(c.fromDate, QTime(0, 0));
    f.toExclusive = QDateTime(c.toDate.addDays(1), QTime(0, 0));
    for (store::ListFilter* target :
         {&f.filter, &f.candidateFilter, &f.rowFilter, &f.rowCandidateFilter}) {
        const bool keyLed = target == &f.candidateFilter || target == &f.rowCandidateFilter;
        const QString date =
            keyLed ? QStringLiteral("(MESSAGE_DATE + 0)") : QStringLiteral("MESSAGE_DATE");
        target->require(date + QStringLiteral(" >= :DateFrom"))
            .bindDateTime(QStringLiteral("DateFrom"), f.from);
        target->require(date + QStringLiteral(" < :DateToNext"))
            .bindDateTime(QStringLiteral("DateToNext"), f.toExclusive);
    }
    const auto all = [&f](const QString& fragment) {
        for (store::ListFilter* t :
             {&f.filter, &f.candidateFilter, &f.rowFilter, &f.rowCandidateFilter})
            t->require(fragment);
    };
    const auto both = [&f](const QString& fragment) {
        f.filter.require(fragment);
        f.candidateFilter.require(fragment);
    };
    const auto bindAll = [&f](const QString& name, const QString& value) {
        for (store::ListFilter* t :
             {&f.filter, &f.candidateFilter, &f.rowFilter, &f.rowCandidateFilter})
            t->bindText(name, value);
    };
    const auto bind = [&f](const QString& name, const QString& value) {
        f.filter.bindText(name, value);
        f.candidateFilter.bindText(name, value);
    };
    // A missing value is empty text, so "*" lists every message; the cast keeps the
    // pattern's length free of the column's and the collation binary (case counts).
    if (!c.subject.isEmpty()) {
        all(QStringLiteral("coalesce(MESSAGE_SUBJECT, '') like "
                           "cast(:Subject as varchar(4000) character set utf8) escape '\\'"));
        bindAll(QStringLiteral("Subject"), likePatternFromWildcards(c.subject));
    }
    if (!c.senderName.isEmpty()) {
        all(QStringLiteral("coalesce(SENDER_NAME, '') like "
                           "cast(:SenderName as varchar(4000) character set utf8) escape '\\'"));
        bindAll(QStringLiteral("SenderName"), likePatternFromWildcards(c.senderName));
    }
    // Blank lines are skipped in both modes: an empty keyword would match every body.
    QStringList clauses;
    for (const QString& line : c.bodyLines) {
        const QStringList pieces = keywordPieces(line);
        if (pieces.isEmpty()) continue;
        const QString name = QStringLiteral("Body%1").arg(f.keywords.size());
        f.keywords.push_back(BodyKeyword{pieces});
        clauses << QStringLiteral("MAILBODY like cast(:%1 as varchar(8000) character set utf8) "
                                  "escape '\\'")
                       .arg(name);
        bind(name, likePatternFromPieces(pieces));
        f.bodyValues.emplace_back(name, likePatternFromPieces(pieces));
    }
    if (!clauses.isEmpty()) {
        const QString joiner = c.andMode ? QStringLiteral(") and (") : QStringLiteral(") or (");
        f.bodyCondition = QLatin1Char('(') + clauses.join(joiner) + QLatin1Char(')');
        both(f.bodyCondition);
    }
    return f;
}

} // namespace pv::search
