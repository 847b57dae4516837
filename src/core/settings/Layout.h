#pragma once
// Window placement and the stored-message list grid layout as the settings keep them:
// the position correction against the desktop and the grid layout reset rule.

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

// The stored window placed back on the desktop: a left edge left of the desktop's moves to
// the desktop's left edge; otherwise a right edge beyond the desktop's right edge moves the
// window left until the edges meet. The top edge and the size are never changed.
WindowRect correctWindowPosition(WindowRect window, const WindowRect& desktop);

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
