#pragma once
// Window placement and the stored-message list grid layout as the settings keep them:
// the window placed fully on a screen and the grid layout reset rule.

#include <QList>
#include <QString>
#include <array>

namespace pv::settings {

// A rectangle as left, top, width, height (the settings' [Window] keys).
struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The window placed fully on one screen: the screen it overlaps most (else the first, the
// primary one), its size cut to that screen's and its edges moved inside it. screens are the
// screens' available areas; an empty list leaves the window as it is.
WindowRect placeOnScreen(WindowRect window, const QList<WindowRect>& screens);

// One column of the stored-message list grid ([DBGrid] Visible_i, Columns_i, FieldName_i,
// TitelCaption_i).
struct GridColumn {
    bool visible = true;
    int width = 200;
    QString fieldName;
    QString title;
    friend bool operator==(const GridColumn&, const GridColumn&) = default;
};

inline constexpr int kGridColumnCount = 10;
using GridLayout = std::array<GridColumn, kGridColumnCount>;

// The built-in field and title of column i (MESSAGE_ID "メッセージID", ... MAILBODY "ボディ").
QString defaultGridFieldName(int column);
QString defaultGridTitle(int column);

// When any field name is empty: every column gets its built-in field and title and columns
// 0, 2 and 8 are hidden; the other columns keep their visibility and all keep their width.
// Returns true when the layout was reset.
bool resetGridLayoutIfIncomplete(GridLayout& layout);

} // namespace pv::settings
