#pragma once
// The body keyword condition decided on the body's UTF-8 bytes as they stream from the
// database, in pieces of any size: a line matches when its pieces occur in order without
// overlapping (the meaning of MAILBODY LIKE '%p1%p2%' with binary collation: in UTF-8 a
// text's code points match exactly where its bytes do). Memory stays within one piece plus
// the longest keyword piece, whatever the body's size, and reading stops once decided.

#include "core/search/SearchFilter.h"

#include <QByteArray>
#include <QIODevice>
#include <vector>

namespace pv::search {

class BodyMatcher {
public:
    BodyMatcher(const std::vector<BodyKeyword>& keywords, bool andMode);
    // Starts a new body.
    void reset();
    // Feeds the next bytes; false once the result is decided (more bytes change nothing).
    bool feed(const char* data, qsizetype size);
    bool matched() const;

private:
    struct Line {
        std::vector<QByteArray> pieces;
        size_t next = 0; // the piece searched for
        qint64 from = 0; // where it may start, in bytes of the body
    };
    bool decided() const;

    std::vector<Line> m_lines;
    bool m_and = false;
    qsizetype m_keep = 0; // bytes kept between pieces: the longest piece less one
    QByteArray m_window;
    qint64 m_windowStart = 0;
};

// Streams a blob into a matcher (Cursor::blobToDevice); refuses more bytes once the result is
// decided, which ends the read.
class BodyMatchSink : public QIODevice {
public:
    explicit BodyMatchSink(BodyMatcher& matcher) : m_matcher(matcher) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        return m_matcher.feed(data, qsizetype(size)) ? size : -1;
    }

private:
    BodyMatcher& m_matcher;
};

} // namespace pv::search
