#pragma once
// Small rules of the main window that need no window: zoom steps, list font size
// steps, the caret position text and the style choice.

#include <QString>
#include <QtGlobal>

namespace pv::shell {

// One zoom step of the HTML view: the factor plus (or minus) a tenth of itself.
double zoomStep(double factor, bool zoomIn);
// The percentage stored as the parameter ZOOM: factor times 100, truncated.
int zoomPercent(double factor);

// Stored-message list font size one step smaller (never below 1) / larger.
int listFontSmaller(int size);
int listFontLarger(int size);

// Status panel 0 text: "Line: %3d Col: %3d" (both 1-based).
QString caretText(int line, int column);

// The mode word after a page was undocked from the page control: while the active page is
// the stored-message list page ("DB List View"), bit 0x100 follows whether the list is open.
inline constexpr quint16 kPmodeListDraggedOut = 0x100;
quint16 pmodeAfterUndock(quint16 pmode, const QString& activePageCaption, bool listOpen);

// What choosing a style does: nothing when it is already the style in force,
// otherwise the restart question is asked.
enum class StyleChoice { Unchanged, AskRestart };
StyleChoice chooseStyle(int current, int chosen);

} // namespace pv::shell
