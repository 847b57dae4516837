#pragma once
// The five visual styles by number: a Qt style and palette for each, and the table of
// their theme actions, menu captions and style names.

#include <QString>
#include <array>

namespace pv::app {

struct StyleInfo {
    int number;
    const char* actionName; // Theme0 ... Theme4
    QString menuCaption;
    QString styleName;
};

const std::array<StyleInfo, 5>& styleTable();

// Remembers the platform's own style; call once right after the application is created.
void rememberSystemStyle();
// Switches the application to style number n (0 system, 1 light Fusion, 2 dark Fusion,
// 3 light blue-tinted Fusion, 4 "Windows"); out-of-range numbers give style 0.
void applyVisualStyle(int n);
// The number last applied (0 before any).
int styleInForce();

} // namespace pv::app
