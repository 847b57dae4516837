// The main window's side of the "Mail 送信" page: the part is made over TabSheet8 and MEditor,
// filled from the settings and the template side file, and switched on and off by MLSender.
#include "app/MainWindow.h"

#include "app/sending/SendingPage.h"

#include <QAction>
#include <QTabWidget>

namespace pv::app {

void TFrmPostvault::buildSendingPage() {
    pv::sending::SendingControls c;
    c.window = this;
    c.page = TabSheet8;
    c.editor = MEditor;
    pv::sending::SendingHooks h;
    h.status = [this](const QString& text) { setStatusText(2, text); };
    h.settings = [this]() -> pv::settings::Settings& { return values(); };
    h.dataFolder = [this] { return store().MyAppDataPath; };
    h.parameter = [this](const QString& name) { return parameters().value(name).value_or(QString()); };
    m_sending = std::make_unique<pv::sending::SendingPage>(c, std::move(h));
    m_sending->load(mailBodyRtf.value_or(QByteArray()));
    connect(action(QStringLiteral("MLSender")), &QAction::toggled, this,
            [this](bool on) { switchSendingView(on); });
    switchSendingView(action(QStringLiteral("MLSender"))->isChecked());
}

// MLSender on shows the page and makes it current, hides the message text view and leaves
// list mode and the backup view; off hides the page again and brings the text view back.
void TFrmPostvault::switchSendingView(bool on) {
    if (on) {
        CloseStoredList();
        if (QAction* backup = action(QStringLiteral("DBBackup")); backup && backup->isChecked())
            backup->trigger();
    }
    setPageVisible(QStringLiteral("TabSheet8"), on);
    if (on) PageControl1->setCurrentWidget(TabSheet8);
    Panel1->setVisible(!on);
}

} // namespace pv::app
