// The main window's session and the context its parts take: the status bar, the prompt,
// the settings and parameter list in force, the folders, the resolution and the session.
// The database start-up of the run (startSession) shows its result in the window.
#include "app/MainWindow.h"
#include "app/prompt/Prompt.h"

#include <QAction>

namespace pv::app {

class TFrmPostvault::Context final : public pv::ui::PartContext {
public:
    explicit Context(TFrmPostvault& window) : w(window) {}

    void setStatus(int panel, const QString& text) override { w.setStatusText(panel, text); }
    Prompt& prompt() override { return pv::app::prompt(); }
    pv::settings::Settings& settings() override { return w.values(); }
    pv::settings::ParameterList& parameters() override { return w.parameters(); }
    QString dataFolder() const override { return w.m_session.dataFolder(); }
    QString workFolder() const override { return w.m_state.WorkFolder; }
    int dpi() const override { return w.m_state.CDpi; }
    pv::ui::Session& session() override { return w.m_session; }
    pv::ui::ViewMode& viewMode() override { return w.m_viewMode; }

private:
    TFrmPostvault& w;
};

void TFrmPostvault::makePartContext() {
    m_context = std::make_unique<Context>(*this);
}

pv::ui::Session& TFrmPostvault::startSession() {
    if (m_state.preparationSkipped) return m_session; // the help argument: no settings, no database
    const pv::store::StartupResult r = m_session.start();
    setWindowTitle(r.caption);
    // The bar button starts disabled while the action starts enabled: the action is set off
    // first, so the change to the start-up's answer always reaches the button.
    QAction* connect = action(QStringLiteral("DBConnect"));
    connect->setEnabled(false);
    connect->setEnabled(r.dbConnectEnabled);
    for (const QString& m : r.messages)
        prompt().error(this, m);
    return m_session;
}

} // namespace pv::app
