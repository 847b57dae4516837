/*
 * Derives sizes from the dpi: images switch between fixed sizes, the other measures scale from
 * their values at 96 dpi.
 */
#include "core/shell/DpiLayout.h"

#include <cmath>

namespace pv::shell {

int roundHalfEven(double value) {
    // nearbyint rounds to even under the default rounding mode.
    return static_cast<int>(std::nearbyint(value));
}

DpiLayout dpiLayout(int dpi) {
    DpiLayout l;
    l.cFunc = dpi / 96.0;
    if (dpi >= 192)
        l.buttonImageSize = 48;
    else if (dpi > 120)
        l.buttonImageSize = 32;
    else
        l.buttonImageSize = 24;
    l.browserImageSize = dpi > 120 ? 32 : 24;
    l.statusPanel0Width = roundHalfEven(140.0 * dpi / 96.0);
    // At 120 dpi this is 62.5, which rounds to the even 62.
    l.statusPanel1Width = roundHalfEven(50.0 * dpi / 96.0);
    l.splitterHeight = roundHalfEven(5.0 * dpi / 96.0);
    return l;
}

} // namespace pv::shell
