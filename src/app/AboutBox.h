#pragma once
// TAboutBox: the version dialog "製品バージョン" with the product, the version compiled in,
// the operating system, and Button1, the switch between individual and common settings
// (the part SettingsSwitcher).

#include "app/settingsswitch/SettingsSwitcher.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pv::app {

class TFrmPostvault;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(TFrmPostvault* window);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* stxWindowsVersion = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* OKButton = nullptr;

    // Button1: switches to individual or common settings, with its questions; a switch
    // to common settings answered No closes the program and starts it again.
    void Button1Click();

private:
    void updateSwitchCaption();
    TFrmPostvault* m_window;
    std::unique_ptr<pv::ui::SettingsSwitcher> m_switcher; // the part behind Button1
};

} // namespace pv::app
