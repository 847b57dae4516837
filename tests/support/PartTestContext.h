#pragma once
// The context of one window part under test: settings and a parameter list of its own,
// folders, a resolution and a session, with every status text recorded. A part's test
// builds the part over it the way the main window builds it over its own.

#include "app/prompt/Prompt.h"
#include "app/session/PartContext.h"
#include "app/session/Session.h"
#include "app/session/ViewMode.h"
#include "core/settings/Settings.h"

#include <QHash>
#include <QStringList>
#include <functional>

namespace pvtest {

class PartTestContext final : public pv::ui::PartContext {
public:
    pv::settings::Settings values;       // settings() and parameters() (values.parameters)
    QString data;                        // dataFolder()
    QString work;                        // workFolder()
    int screenDpi = 96;                  // dpi()
    pv::app::Prompt* prompter = nullptr; // prompt(); the program's prompt when null
    pv::ui::Session sessionInUse;        // session()
    pv::ui::ViewMode mode;               // viewMode()
    QStringList statuses;                // every text of panel 2, in order
    QHash<int, QString> panels;          // the last text of each panel
    std::function<void(int, const QString&)> onStatus; // also called for every text

    void setStatus(int panel, const QString& text) override {
        panels[panel] = text;
        if (panel == 2) statuses << text;
        if (onStatus) onStatus(panel, text);
    }
    pv::app::Prompt& prompt() override { return prompter ? *prompter : pv::app::prompt(); }
    pv::settings::Settings& settings() override { return values; }
    pv::settings::ParameterList& parameters() override { return values.parameters; }
    QString dataFolder() const override { return data; }
    QString workFolder() const override { return work; }
    int dpi() const override { return screenDpi; }
    pv::ui::Session& session() override { return sessionInUse; }
    pv::ui::ViewMode& viewMode() override { return mode; }
};

} // namespace pvtest
