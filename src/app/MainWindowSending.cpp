// The main window's side of the "Mail 送信" page: the part is made over TabSheet8 and MEditor,
// filled from the settings and the template side file, and switched on and off by MLSender.
#include "app/MainWindow.h"

#include "app/sending/SendingPage.h"

#include <QAction>
#include <QSplitter>

#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>

namespace pv::app {

void TFrmPostvault::buildSendingPage() {
    pv::sending::SendingControls c;
    c.window = this;
    c.page = TabSheet8;
    c.editor = MEditor;
    m_sending = std::make_unique<pv::sending::SendingPage>(c, partContext());
    m_sending->load(m_state.mailBodyRtf.value_or(QByteArray()));
    // The editor's pop-up menu: placeholders at the caret, each with a blank before and after,
    // and editing the template with the default program.
    const std::pair<const char*, const char*> placeholders[] = {
        {"InsertC1", " [$ToName] "}, {"InsertC2", " [$FrmName] "}, {"InsertC3", " [$FrmAddress] "}};
    for (const auto& [name, text] : placeholders)
        if (QAction* a = action(QLatin1String(name)))
            connect(a, &QAction::triggered, this,
                    [this, text = QString::fromLatin1(text)] { MEditor->insertPlainText(text); });
    if (QAction* a = action(QStringLiteral("OpenWithRTF")))
        connect(a, &QAction::triggered, this, [this] { m_sending->editTemplateWithProgram(); });
    connect(action(QStringLiteral("MLSender")), &QAction::toggled, this,
            [this](bool on) { switchSendingView(on); });
    switchSendingView(action(QStringLiteral("MLSender"))->isChecked());
    // Another view entered: the sending page goes off.
    connect(&m_viewMode, &pv::ui::ViewMode::leaveRequested, this,
            [sender = action(QStringLiteral("MLSender"))](pv::ui::ViewMode::View view) {
                if (view == pv::ui::ViewMode::View::Sending && sender->isChecked())
                    sender->trigger();
            });
}

// MLSender on shows the page and makes it current, hides the message text view and leaves
// list mode and the backup view; off hides the page again and brings the text view back.
void TFrmPostvault::switchSendingView(bool on) {
    if (on) m_viewMode.enter(pv::ui::ViewMode::View::Sending); // backup and list mode end
    setPageVisible(QStringLiteral("TabSheet8"), on);
    if (on) PageControl1->setCurrentWidget(TabSheet8);
    if (on == Panel1->isHidden()) return;
    if (on) {
        m_panel1Height = upperRegionHeight(); // remembered while the region is hidden
        Panel1->setVisible(false);
    } else {
        Panel1->setVisible(true);
        const int total = Splitter1->height();
        Splitter1->setSizes({m_panel1Height, std::max(1, total - m_panel1Height)});
    }
}

} // namespace pv::app
