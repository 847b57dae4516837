#pragma once
// The questions, messages, dialogs and outside openings the message view needs, as
// replaceable calls: the main window routes them through its prompt interface, tests
// answer them by script. Defaults are Qt's message boxes, print dialog and desktop services.

#include <QString>
#include <functional>

class QPrinter;
class QUrl;
class QWidget;

namespace pv::view {

struct ViewPrompts {
    // A Yes/No question with No preselected; true when the user chose Yes.
    std::function<bool(QWidget* parent, const QString& text)> confirm;
    std::function<void(QWidget* parent, const QString& text)> error;
    // The print dialog over printer; true when the user chose to print.
    std::function<bool(QPrinter& printer, QWidget* parent)> printDialog;
    // Opens a URL with the desktop's browser or mail program.
    std::function<bool(const QUrl& url)> openExternal;

    // Any call left empty is filled with the default.
    static ViewPrompts withDefaults(ViewPrompts given = {});
};

// Replaces the default print dialog for the whole program (tests answer it by script);
// an empty function goes back to Qt's dialog.
void setDefaultPrintDialog(std::function<bool(QPrinter& printer, QWidget* parent)> dialog);

} // namespace pv::view
