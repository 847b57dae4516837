#pragma once
// PartContext: what every window part reaches of the window, typed. A part takes a
// PartContext& in its constructor for the status bar, the prompt, the settings, the
// parameter list, the data and work folders, the screen resolution, the session (the
// connection) and the view mode; hooks remain only for calls between parts. The main window
// implements it; tests of a part give it one of their own (tests/support/PartTestContext.h).

#include <QString>

namespace pv::app {
class Prompt;
}
namespace pv::settings {
class ParameterList;
struct Settings;
} // namespace pv::settings

namespace pv::ui {

class Session;
class ViewMode;

class PartContext {
public:
    virtual ~PartContext() = default;

    // Status bar panel 0 (caret), 1 (empty) or 2 (the messages of every part).
    virtual void setStatus(int panel, const QString& text) = 0;
    // Every message box and file dialog.
    virtual pv::app::Prompt& prompt() = 0;
    // The live values of the settings in force.
    virtual pv::settings::Settings& settings() = 0;
    // The parameter list (the "パラメータ設定" grid's rows; what is written shows in the grid).
    virtual pv::settings::ParameterList& parameters() = 0;
    // The data folder (settings, side files) and the work folder "mail_dat" inside it.
    virtual QString dataFolder() const = 0;
    virtual QString workFolder() const = 0;
    // The window's screen resolution in pixels per inch.
    virtual int dpi() const = 0;
    // The connection, its settings and state.
    virtual Session& session() = 0;
    // The window's mode word and its exclusive views (list, backup, sending).
    virtual ViewMode& viewMode() = 0;

    // A parameter-list value by name; empty when the row is not there.
    QString parameter(const QString& key);
    void setParameter(const QString& key, const QString& value);
};

} // namespace pv::ui
