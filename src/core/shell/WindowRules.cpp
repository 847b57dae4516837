/*
 * Small calculations for zoom, list font, caret text, a mode flag and the style choice; results
 * depend on the arguments alone.
 */
#include "core/shell/WindowRules.h"

#include <algorithm>
#include <cmath>

namespace pv::shell {

// The two directions are not exact inverses: 1.0 goes in to 1.1 and back out to 0.99.
double zoomStep(double factor, bool zoomIn) {
    return zoomIn ? factor + factor / 10.0 : factor - factor / 10.0;
}

int zoomPercent(double factor) {
    // A tiny allowance keeps 1.1 * 100 (109.99999...) from truncating to 109.
    return static_cast<int>(std::floor(factor * 100.0 + 1e-9));
}

int listFontSmaller(int size) {
    // Never below 1 point: a smaller size cannot be shown.
    return size > 10 ? static_cast<int>(std::floor(size * 0.9 + 1e-9)) : std::max(1, size - 1);
}

int listFontLarger(int size) {
    // Size 15 gives 16.5 and so 16. Below 10 a tenth would be lost in the floor (9 gives 9.9, then
    // 9), hence the step of one.
    return size >= 10 ? static_cast<int>(std::floor(size * 1.1 + 1e-9)) : size + 1;
}

QString caretText(int line, int column) {
    return QString::asprintf("Line: %3d Col: %3d", line, column);
}

quint16 pmodeAfterUndock(quint16 pmode, const QString& activePageCaption, bool listOpen) {
    if (activePageCaption != QLatin1String("DB List View")) return pmode;
    // Only this one bit changes; the other bits of pmode pass through.
    return listOpen ? quint16(pmode | kPmodeListDraggedOut)
                    : quint16(pmode & ~kPmodeListDraggedOut);
}

StyleChoice chooseStyle(int current, int chosen) {
    return current == chosen ? StyleChoice::Unchanged : StyleChoice::AskRestart;
}

} // namespace pv::shell
