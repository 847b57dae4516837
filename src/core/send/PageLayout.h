#pragma once
// Which buttons of the sending page stay visible as its panels narrow: widths in pixels at
// 96 DPI, scaled by the screen's DPI / 96.

#include <optional>

namespace pv::send {

struct ListPanelButtons {
    bool del, up, down, load, save, clear;
};
// The list panel: "Del" below 560, "Up" below 530, "Down" below 460, "読込" below 400,
// "保存" below 350, "クリア" below 300 are hidden.
ListPanelButtons listPanelButtons(int width, int dpi);

struct AttachmentPanelButtons {
    bool add, del;
};
// The attachment panel: "添付読込" below 190, "Del" below 140.
AttachmentPanelButtons attachmentPanelButtons(int width, int dpi);

struct TemplateButtons {
    bool load, save, clear;
};
// The message panel: all from 260; "読込" hidden from 220 to 259; "読込" and "保存" from 180
// to 219; all three below 140; from 140 to 179 nothing changes (nullopt).
std::optional<TemplateButtons> templateButtons(int width, int dpi);

} // namespace pv::send
