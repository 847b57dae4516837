/*
 * Prints a text pane's document on a printer set up in the print dialog, returning false for a
 * null or empty pane, a cancelled dialog or a printer error.
 */
#include "app/view/EditorPrint.h"

#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>

namespace pv::view {

bool printEditor(QTextEdit* editor, const ViewPrompts& given, QWidget* parent) {
    if (!editor || editor->document()->isEmpty()) return false;
    const ViewPrompts prompts = ViewPrompts::withDefaults(given);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(kPrintTitle);
    if (!prompts.printDialog(printer, parent ? parent : editor->window())) return false;
    editor->document()->print(&printer);
    return printer.printerState() != QPrinter::Error;
}

} // namespace pv::view
