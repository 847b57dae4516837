#pragma once
// Sending through a mail program: a sendmail-compatible program handed the built message
// ("sendmail -t -oi", or "msmtp -a ACCOUNT -t -oi"), and Thunderbird's "-compose" with the
// Ctrl+Enter keystroke sent only to Thunderbird's own compose window. Programs are started
// from an argument list, never through a shell.

#include "core/send/SendRun.h"

#include <QStringList>
#include <functional>

namespace pv::send {

// Texts of the mail-program ways.
// The message keeps its words and says where the path is set.
inline const QString kThunderbirdPathMissing =
    QStringLiteral("Thunderbird.exeのパス設定をしてください\r\n設定場所: メニュー「設定」→"
                   "「パラメータ設定TAB」で開く「パラメータ設定」ページの ThdrPath");

struct SendmailSettings {
    QString program = QStringLiteral("/usr/sbin/sendmail"); // or a path to msmtp
    QString account; // msmtp's account (ExchangerAccount); unused for sendmail
    int timeoutSeconds = 120;
};

// The argument list after the program: msmtp with an account gets "-a ACCOUNT"; all get
// "-t -oi".
QStringList sendmailArguments(const SendmailSettings& settings);

class SendmailSender : public MailSender {
public:
    explicit SendmailSender(SendmailSettings settings) : m_settings(std::move(settings)) {}
    DeliveryOutcome deliver(const PreparedMail& mail) override;
    QStringList checkBeforeRun(const SendPlan& plan) override;
    std::optional<SendRoute> route() const override;
    bool reportsHandover() const override { return true; }

private:
    SendmailSettings m_settings;
};

// Linux caps one argument at 131072 bytes (with its NUL); a longer -compose value fails
// with "Argument list too long".
inline constexpr qsizetype kMaxArgumentBytes = 131072;

struct ThunderbirdSettings {
    QString program;       // ThdrPath
    bool openOnly = false; // open compose windows; the user presses Send in each
    int focusWaitMs = 1000;
    // Which window has the keyboard focus and sending the keystroke; replaced in tests only
    // through the X display the process is given.
};

// The "-compose" value: from, to, subject, body and attachments, each value in single
// quotes (Thunderbird's rule for values holding commas); an apostrophe inside a value is
// written as U+2019, which Thunderbird's syntax cannot otherwise carry; attachments as
// file URLs.
QString thunderbirdComposeValue(const PreparedMail& mail);
// The whole argument list after the program: "-compose" and the value.
QStringList thunderbirdArguments(const PreparedMail& mail);

class ThunderbirdSender : public MailSender {
public:
    explicit ThunderbirdSender(ThunderbirdSettings settings) : m_settings(std::move(settings)) {}
    DeliveryOutcome deliver(const PreparedMail& mail) override;
    QStringList checkBeforeRun(const SendPlan& plan) override;
    bool stopsAtFailure() const override { return false; } // the next entry is still handled
    std::optional<SendRoute> route() const override;
    bool reportsHandover() const override { return true; }

private:
    ThunderbirdSettings m_settings;
};

// The X11 side: whether the active window is Thunderbird's compose window
// (WM_CLASS "Msgcompose" / "thunderbird"), and the Ctrl+Enter keystroke through XTest.
struct ActiveWindow {
    bool found = false;
    QString resName, resClass;
};
ActiveWindow activeWindow();
bool isThunderbirdCompose(const ActiveWindow& w);
// Sends Ctrl down, Enter down, Enter up, Ctrl up; false when XTest is not available.
bool sendCtrlEnter();

} // namespace pv::send
