/*
 * Builds the modal version dialog and drives the settings switch from one of its buttons. The
 * constructor creates the switcher before the widgets, because the button's caption comes from it.
 * A click runs the switcher, rereads the caption and, if a restart is asked for, closes the dialog
 * and leaves the restart to the main window.
 */
#include "app/AboutBox.h"

#include "app/MainWindow.h"
#include "core/shell/AboutTexts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#ifndef PV_PROJECT_VERSION
#define PV_PROJECT_VERSION "0.0.0"
#endif

namespace pv::app {

TAboutBox::TAboutBox(TFrmPostvault* window) : QDialog(window), m_window(window) {
    pv::ui::SettingsSwitchHooks hooks;
    hooks.releaseDataFolder = [window] { window->releaseDataFolder(); };
    m_switcher = std::make_unique<pv::ui::SettingsSwitcher>(window->partContext(), hooks);
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("製品バージョン"));
    setModal(true);
    auto* grid = new QGridLayout(this);

    Label1 = new QLabel(QStringLiteral("Postvault"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big = Label1->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    Label1->setFont(big);
    Label2 = new QLabel(pv::shell::versionLabelText(QStringLiteral(PV_PROJECT_VERSION)), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    stxWindowsVersion = new QLabel(pv::shell::operatingSystemText(), this);
    stxWindowsVersion->setObjectName(QStringLiteral("stxWindowsVersion"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(pv::shell::aboutNoteLines().join(QLatin1Char('\n')));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for three lines plus 16 pixels: a line spacing of 18 gives 70. With wrapping and both
    // scroll bars off, the box has to fit its text.
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 3 + 16);
    Memo1->setMinimumWidth(
        Memo1->fontMetrics().horizontalAdvance(pv::shell::aboutNoteLines().at(0)) + 40);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Without this, Button1 would become the default button on gaining focus, and Enter would
    // start the switch instead of OK.
    Button1->setAutoDefault(false);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);

    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0, 1, 2);
    grid->addWidget(stxWindowsVersion, 2, 0, 1, 2);
    grid->addWidget(Memo1, 3, 0, 1, 2);
    grid->addWidget(Button1, 4, 0);
    grid->addWidget(OKButton, 4, 1);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &TAboutBox::Button1Click);
    updateSwitchCaption();
}

void TAboutBox::updateSwitchCaption() {
    Button1->setText(m_switcher->caption());
}

void TAboutBox::Button1Click() {
    const bool restart = m_switcher->run(this);
    updateSwitchCaption();
    if (restart) {
        accept();
        // The zero timer runs the restart from the event loop, after this handler has returned.
        // The lambda holds the window and not the dialog, and the call is dropped if the window is
        // destroyed first.
        QTimer::singleShot(0, m_window, [w = m_window] { w->restartProgram(); });
    }
}

} // namespace pv::app
