#pragma once
// Sizes of the main window that follow the screen resolution: button images, the
// browser tool bar images, the status panels and the splitter. Pure arithmetic.

namespace pv::shell {

// Nearest whole number, a half going to the even neighbour (7.5 -> 8, 2.5 -> 2).
int roundHalfEven(double value);

struct DpiLayout {
    double cFunc = 1.0;        // dpi / 96
    int buttonImageSize = 24;  // button bar images (and their disabled twins)
    int browserImageSize = 24; // browser tool bar and password button images
    int statusPanel0Width = 140;
    int statusPanel1Width = 50;
    int splitterHeight = 5;
};

// The layout for a screen with the given horizontal pixels per inch.
DpiLayout dpiLayout(int dpi);

} // namespace pv::shell
