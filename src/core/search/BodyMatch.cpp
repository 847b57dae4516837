#include "core/search/BodyMatch.h"

#include <algorithm>
#include <cstring>

namespace pv::search {

BodyMatcher::BodyMatcher(const std::vector<BodyKeyword>& keywords, bool andMode) : m_and(andMode) {
    qsizetype longest = 1;
    for (const BodyKeyword& k : keywords) {
        Line line;
        for (const QString& p : k.pieces) {
            line.pieces.push_back(p.toUtf8());
            longest = std::max(longest, line.pieces.back().size());
        }
        m_lines.push_back(std::move(line));
    }
    m_keep = longest - 1;
}

void BodyMatcher::reset() {
    for (Line& l : m_lines) {
        l.next = 0;
        l.from = 0;
    }
    m_window.clear();
    m_windowStart = 0;
}

bool BodyMatcher::decided() const {
    if (m_lines.empty()) return true;
    bool all = true, any = false;
    for (const Line& l : m_lines) {
        const bool done = l.next >= l.pieces.size();
        all = all && done;
        any = any || done;
    }
    return m_and ? all : any;
}

bool BodyMatcher::matched() const {
    if (m_lines.empty()) return false;
    return decided();
}

bool BodyMatcher::feed(const char* data, qsizetype size) {
    if (decided()) return false;
    m_window.append(data, size);
    const char* w = m_window.constData();
    const size_t wlen = size_t(m_window.size());
    for (Line& l : m_lines) {
        while (l.next < l.pieces.size()) {
            const QByteArray& piece = l.pieces[l.next];
            const size_t start = size_t(std::max<qint64>(l.from - m_windowStart, 0));
            if (start + size_t(piece.size()) > wlen) break;
            const void* hit =
                memmem(w + start, wlen - start, piece.constData(), size_t(piece.size()));
            if (!hit) break;
            l.from = m_windowStart + (static_cast<const char*>(hit) - w) + piece.size();
            ++l.next;
        }
    }
    if (decided()) return false;
    // Keep only the tail a match could still start in.
    if (m_window.size() > m_keep) {
        const qsizetype drop = m_window.size() - m_keep;
        m_window.remove(0, drop);
        m_windowStart += drop;
    }
    return true;
}

} // namespace pv::search
