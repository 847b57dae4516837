// The matcher that decides body keywords on streamed UTF-8 bytes: the meaning of LIKE
// '%p1%p2%' (pieces in order, not overlapping, letter case counts), "or" and "and" lines,
// whatever the sizes of the pieces the body arrives in.
#include "core/search/BodyMatch.h"

#include <gtest/gtest.h>

using namespace pv::search;

namespace {

bool matches(const QString& body, const QStringList& lines, bool andMode, qsizetype step) {
    std::vector<BodyKeyword> keywords;
    for (const QString& l : lines)
        keywords.push_back(BodyKeyword{keywordPieces(l)});
    BodyMatcher m(keywords, andMode);
    const QByteArray bytes = body.toUtf8();
    for (qsizetype at = 0; at < bytes.size(); at += step)
        if (!m.feed(bytes.constData() + at, std::min(step, bytes.size() - at))) break;
    return m.matched();
}

TEST(BodyMatch, PiecesInOrderWithoutOverlapWhateverTheSplit) {
    struct Case {
        QString body;
        QStringList lines;
        bool andMode;
        bool expected;
    };
    const Case table[] = {
        {"the zebrafish swims", {"zebrafish"}, false, true},
        {"the Zebrafish swims", {"zebrafish"}, false, false},
        {"fish then zebra", {"zebra fish"}, false, false},
        {"zebra then fish", {"zebra fish"}, false, true},
        {"abc", {"ab bc"}, false, false}, // pieces do not overlap
        {"abbc", {"ab bc"}, false, true},
        {QStringLiteral("見積書と稟議書"), {QStringLiteral("稟議書")}, false, true},
        {QStringLiteral("会議の資料"), {QStringLiteral("会議\u3000資料")}, false, true},
        {"one two", {"one", "three"}, false, true},
        {"one two", {"one", "three"}, true, false},
        {"one two three", {"three", "one"}, true, true},
        {"100% sure", {"100%"}, false, true},
        {"a_b", {"a_b"}, false, true},
        {"axb", {"a_b"}, false, false},
    };
    for (const Case& c : table) {
        for (const qsizetype step : {qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(4096)}) {
            SCOPED_TRACE(
                (c.body + QLatin1Char('|') + c.lines.join(QLatin1Char('/'))).toStdString() +
                " step " + std::to_string(step));
            EXPECT_EQ(matches(c.body, c.lines, c.andMode, step), c.expected);
        }
    }
}

} // namespace
