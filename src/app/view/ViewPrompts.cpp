/*
 * Supplies the standard dialogs and URL opening for each call the owner left empty; calls already
 * set are kept. The print dialog has a further program-wide replacement, held in one static
 * function that setDefaultPrintDialog writes.
 */
#include "app/view/ViewPrompts.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

namespace pv::view {

namespace {

std::function<bool(QPrinter&, QWidget*)>& printDialogOverride() {
    static std::function<bool(QPrinter&, QWidget*)> dialog;
    return dialog;
}

} // namespace

void setDefaultPrintDialog(std::function<bool(QPrinter& printer, QWidget* parent)> dialog) {
    printDialogOverride() = std::move(dialog);
}

ViewPrompts ViewPrompts::withDefaults(ViewPrompts p) {
    if (!p.confirm)
        p.confirm = [](QWidget* parent, const QString& text) {
            return QMessageBox::question(parent, QString(), text,
                                         QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No) == QMessageBox::Yes;
        };
    if (!p.error)
        p.error = [](QWidget* parent, const QString& text) {
            QMessageBox::critical(parent, QString(), text);
        };
    if (!p.printDialog)
        p.printDialog = [](QPrinter& printer, QWidget* parent) {
            // Looked up at each call, so a replacement set after withDefaults still takes effect.
            // It does not reach a printDialog the owner supplied.
            if (const auto& replaced = printDialogOverride()) return replaced(printer, parent);
            QPrintDialog dialog(&printer, parent);
            return dialog.exec() == QDialog::Accepted;
        };
    if (!p.openExternal)
        p.openExternal = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return p;
}

} // namespace pv::view
