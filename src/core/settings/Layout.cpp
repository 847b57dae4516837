#include "core/settings/Layout.h"

#include <algorithm>
#include <limits>

namespace pv::settings {

WindowRect correctWindowPosition(WindowRect window, const WindowRect& desktop) {
    // 64-bit sums: stored values come from a file and may be anything.
    const qint64 right = qint64(window.left) + window.width;
    const qint64 desktopRight = qint64(desktop.left) + desktop.width;
    if (window.left < desktop.left)
        window.left = desktop.left;
    else if (right > desktopRight)
        window.left =
            int(std::clamp<qint64>(desktopRight - window.width, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max()));
    return window;
}

namespace {
struct ColumnDefault {
    const char* field;
    const char16_t* title;
    bool hiddenAfterReset;
};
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
