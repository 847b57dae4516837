/*
 * Fits a stored window rectangle onto a screen and repairs a stored grid layout that has lost
 * field names. Placement picks a screen by overlap, then cuts the size, then moves the edges, and
 * each step relies on the one before. The grid functions share one table of built-in columns,
 * indexed by column number.
 */
#include "core/settings/Layout.h"

#include <algorithm>
#include <limits>

namespace pv::settings {

WindowRect placeOnScreen(WindowRect window, const QList<WindowRect>& screens) {
    if (screens.isEmpty()) return window;
    // The sums are done in 64 bits because stored positions and sizes can be large enough to
    // overflow int. A window at 1800, 400 wide, covers 1920 - 1800 = 120 of a 1920 wide screen at
    // 0.
    const auto overlap = [&](const WindowRect& s) {
        const qint64 w =
            std::min<qint64>(qint64(window.left) + window.width, qint64(s.left) + s.width) -
            std::max(window.left, s.left);
        const qint64 h =
            std::min<qint64>(qint64(window.top) + window.height, qint64(s.top) + s.height) -
            std::max(window.top, s.top);
        return (w > 0 && h > 0) ? w * h : 0;
    };
    WindowRect screen = screens.first();
    qint64 best = overlap(screen);
    // The comparison is strict, so on a tie the earlier screen wins and without any overlap the
    // first one stays.
    for (const WindowRect& s : screens)
        if (const qint64 o = overlap(s); o > best) {
            best = o;
            screen = s;
        }
    // The size must be cut before the position: the upper limit for left is the screen's right
    // edge less the window's width, 1280 for 640 on 1920.
    window.width = std::clamp(window.width, 1, std::max(1, screen.width));
    window.height = std::clamp(window.height, 1, std::max(1, screen.height));
    window.left = int(std::clamp<qint64>(window.left, screen.left,
                                         qint64(screen.left) + screen.width - window.width));
    window.top = int(std::clamp<qint64>(window.top, screen.top,
                                        qint64(screen.top) + screen.height - window.height));
    return window;
}

namespace {
struct ColumnDefault {
    const char* field;
    const char16_t* title;
    bool hiddenAfterReset;
};
// The position in the table is the column number, which is also the number in the settings keys,
// so the order must not change.
constexpr ColumnDefault kColumns[kGridColumnCount] = {
    {"MESSAGE_ID", u"メッセージID", true},
    {"MESSAGE_DATE", u"受信日時", false},
    {"ACCOUNT_KEY", u"アカウント(POP)", true},
    {"SENDER_NAME", u"送信名", false},
    {"SENDER_ADDRESS", u"送信アドレス", false},
    {"RECIEVE_NAME", u"受信名", false},
    {"RECIEVE_ADDRESS", u"受信アドレス", false},
    {"MESSAGE_SUBJECT", u"題目", false},
    {"MESSAGE_FILENAME", u"メッセージファイル名", true},
    {"MAILBODY", u"ボディ", false},
};
} // namespace

QString defaultGridFieldName(int column) {
    if (column < 0 || column >= kGridColumnCount) return QString();
    return QString::fromLatin1(kColumns[column].field);
}

QString defaultGridTitle(int column) {
    if (column < 0 || column >= kGridColumnCount) return QString();
    return QString::fromUtf16(kColumns[column].title);
}

bool resetGridLayoutIfIncomplete(GridLayout& layout) {
    bool incomplete = false;
    for (const GridColumn& c : layout)
        incomplete = incomplete || c.fieldName.isEmpty();
    if (!incomplete) return false;
    for (int i = 0; i < kGridColumnCount; ++i) {
        layout[i].fieldName = defaultGridFieldName(i);
        layout[i].title = defaultGridTitle(i);
        if (kColumns[i].hiddenAfterReset) layout[i].visible = false;
    }
    return true;
}

} // namespace pv::settings
