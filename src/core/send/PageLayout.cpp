/*
 * Compares a panel's width with minimum widths scaled to the screen's DPI and returns visibility
 * flags, keeping no state between calls.
 */
#include "core/send/PageLayout.h"

namespace pv::send {
namespace {

// Multiplies before dividing so the integer result loses only the final fraction: 190 at 120 DPI
// gives 22800 / 96 = 237. A DPI of zero or less counts as 96.
int scaled(int px, int dpi) {
    return px * (dpi > 0 ? dpi : 96) / 96;
}

} // namespace

ListPanelButtons listPanelButtons(int w, int dpi) {
    return {w >= scaled(560, dpi), w >= scaled(530, dpi), w >= scaled(460, dpi),
            w >= scaled(400, dpi), w >= scaled(350, dpi), w >= scaled(300, dpi)};
}

AttachmentPanelButtons attachmentPanelButtons(int w, int dpi) {
    return {w >= scaled(190, dpi), w >= scaled(140, dpi)};
}

std::optional<TemplateButtons> templateButtons(int w, int dpi) {
    if (w >= scaled(260, dpi)) return TemplateButtons{true, true, true};
    if (w >= scaled(220, dpi)) return TemplateButtons{false, true, true};
    if (w >= scaled(180, dpi)) return TemplateButtons{false, false, true};
    if (w < scaled(140, dpi)) return TemplateButtons{false, false, false};
    return std::nullopt;
}

} // namespace pv::send
