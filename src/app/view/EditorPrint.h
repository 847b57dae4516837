#pragma once
// EditorPrint ("Doc印刷"): prints a text pane under the document title "印刷Title" after
// the print dialog.

#include "app/view/ViewPrompts.h"

#include <QString>

class QTextEdit;
class QWidget;

namespace pv::view {

inline const QString kPrintTitle = QStringLiteral("印刷Title");

// Prints editor's text when the print dialog is accepted; returns true when it was printed.
// An empty pane prints nothing.
bool printEditor(QTextEdit* editor, const ViewPrompts& prompts, QWidget* parent = nullptr);

} // namespace pv::view
