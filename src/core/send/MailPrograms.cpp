/*
 * Hands one prepared mail to an external program and turns what can be observed into a
 * DeliveryOutcome. The sendmail way pipes the built message into a child process and judges by its
 * exit; the Thunderbird way starts a detached program with a compose argument, then checks the
 * focused X11 window before it fakes Ctrl+Enter. Both senders call onHandingOver just before the
 * point from which the mail might go out. checkBeforeRun returns problem texts, and an empty list
 * means nothing was found.
 */
#include "core/send/MailPrograms.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace pv::send {
namespace {

// An apostrophe inside would end the value early: O'Brien becomes 'O’Brien'.
QString quoted(QString value) {
    value.replace(QLatin1Char('\''), QChar(0x2019));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

QString mailbox(const QString& name, const QString& address) {
    return (name.isEmpty() ? address : name) + QStringLiteral(" <") + address + QLatin1Char('>');
}

// The path is tested as a file, so a bare command name is not searched for in PATH.
bool isRunnable(const QString& program) {
    const QFileInfo info(program.trimmed());
    return !program.trimmed().isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace

QStringList sendmailArguments(const SendmailSettings& settings) {
    QStringList args;
    // Matches on the start of the file name, so /usr/bin/msmtp counts whatever its directory.
    // Other programs do not get "-a", even when an account is set.
    if (QFileInfo(settings.program).fileName().startsWith(QLatin1String("msmtp")) &&
        !settings.account.trimmed().isEmpty())
        args << QStringLiteral("-a") << settings.account.trimmed();
    // "-t" takes the recipients from the message's own header fields; "-oi" keeps a line holding a
    // single dot from ending the message.
    args << QStringLiteral("-t") << QStringLiteral("-oi");
    return args;
}

DeliveryOutcome SendmailSender::deliver(const PreparedMail& mail) {
    auto message = mail.build();
    // Nothing has been started yet, so a message that cannot be built is a plain failure.
    if (!message) return {DeliveryResult::Failed, message.error()};
    QProcess process;
    process.setProgram(m_settings.program);
    process.setArguments(sendmailArguments(m_settings));
    // Error output is merged in, so that the program's complaints reach the outcome's detail text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(10000))
        return {DeliveryResult::Failed, QStringLiteral("送信プログラムを起動できません: %1 (%2)")
                                            .arg(m_settings.program, process.errorString())};
    if (onHandingOver) onHandingOver(); // from here on the program may queue it
    process.write(*message);
    // Closing the channel gives the program its end of input; without it, it would go on waiting
    // for more text until the timeout.
    process.closeWriteChannel();
    // The setting is in seconds and Qt wants milliseconds: 120 becomes 120000.
    if (!process.waitForFinished(m_settings.timeoutSeconds * 1000)) {
        process.kill();
        // A short wait lets the killed child be collected before the QProcess is destroyed.
        process.waitForFinished(2000);
        // The program had the whole message; whether it queued it is not known.
        return {DeliveryResult::Unknown,
                QStringLiteral("送信プログラムが終了しませんでした: %1").arg(m_settings.program)};
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit)
        return {DeliveryResult::Failed,
                QStringLiteral("送信プログラムが異常終了しました: %1").arg(output)};
    if (process.exitCode() != 0)
        return {DeliveryResult::Failed, QStringLiteral("送信プログラムの終了コード %1: %2")
                                            .arg(process.exitCode())
                                            .arg(output)};
    // Reached only after a normal exit with code 0; whatever the program printed is kept as the
    // detail.
    return {DeliveryResult::Sent, output.isEmpty() ? QStringLiteral("終了コード 0") : output};
}

QStringList SendmailSender::checkBeforeRun(const SendPlan&) {
    if (!isRunnable(m_settings.program))
        return {QStringLiteral("sendmail 互換の送信プログラムが見つかりません: %1\r\n"
                               "msmtp などをインストールし、そのパスを指定してください")
                    .arg(m_settings.program)};
    return {};
}

std::optional<SendRoute> SendmailSender::route() const {
    SendRoute r;
    r.kind = SendRoute::Kind::Sendmail;
    r.program = m_settings.program;
    r.account = m_settings.account;
    return r;
}

// The path is trimmed just as deliver and isRunnable trim it, so the route names the program that
// is really started.
std::optional<SendRoute> ThunderbirdSender::route() const {
    SendRoute r;
    r.kind = SendRoute::Kind::Thunderbird;
    r.program = m_settings.program.trimmed();
    r.openOnly = m_settings.openOnly;
    return r;
}

QString thunderbirdComposeValue(const PreparedMail& mail) {
    const MailContent& c = mail.content;
    QStringList fields;
    fields << QStringLiteral("from=") + quoted(mailbox(c.fromName, c.fromAddress));
    fields << QStringLiteral("to=") +
                  quoted(mailbox(mail.name == mail.address ? QString() : mail.name, mail.address));
    fields << QStringLiteral("subject=") + quoted(c.subject);
    fields << QStringLiteral("body=") + quoted(c.body);
    QStringList files;
    for (const QString& path : c.attachments)
        if (QFileInfo(path).isFile()) {
            // Commas separate the files and apostrophes end the value: both percent-encoded.
            QString url = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
            url.replace(QLatin1Char(','), QLatin1String("%2C"));
            url.replace(QLatin1Char('\''), QLatin1String("%27"));
            files << url;
        }
    // All files share one attachment field; with no files the field is left out.
    if (!files.isEmpty())
        fields << QStringLiteral("attachment=") + quoted(files.join(QLatin1Char(',')));
    return fields.join(QLatin1Char(','));
}

QStringList thunderbirdArguments(const PreparedMail& mail) {
    return {QStringLiteral("-compose"), thunderbirdComposeValue(mail)};
}

QStringList ThunderbirdSender::checkBeforeRun(const SendPlan& plan) {
    if (!isRunnable(m_settings.program)) return {kThunderbirdPathMissing};
    QStringList problems;
    for (int i = 0; i < plan.entries.size(); ++i) {
        // Unticked entries are not measured.
        if (!plan.entries[i].checked) continue;
        // The limit counts bytes and includes the closing NUL, hence ">=" on the UTF-8 size:
        // 131071 bytes plus the NUL just fit, 131072 do not.
        if (thunderbirdComposeValue(prepareMail(plan, i)).toUtf8().size() >= kMaxArgumentBytes) {
            problems << QStringLiteral("本文が長すぎるため Thunderbird に渡せません (%1 "
                                       "バイト未満にしてください): %2行目")
                            .arg(kMaxArgumentBytes)
                            .arg(i + 1);
            // One report is enough to stop on; the row number shown counts from 1.
            break;
        }
    }
    return problems;
}

DeliveryOutcome ThunderbirdSender::deliver(const PreparedMail& mail) {
    qint64 pid = 0;
    if (onHandingOver) onHandingOver(); // a compose window may send it
    // The program is started detached and outlives this call, so there is no exit code to judge
    // by; what follows relies on the window instead.
    if (!QProcess::startDetached(m_settings.program.trimmed(), thunderbirdArguments(mail),
                                 QString(), &pid))
        return {DeliveryResult::Failed, QStringLiteral("ERROR: Thunderbird を起動できません")};
    if (m_settings.openOnly)
        return {DeliveryResult::Opened, QStringLiteral("作成画面を開きました")};
    // Gives the compose window time to open and take the focus. The calling thread is blocked
    // meanwhile.
    QThread::msleep(static_cast<unsigned long>(m_settings.focusWaitMs));
    const ActiveWindow w = activeWindow();
    // The faked keys go to whatever window has the focus, so this check must stay directly before
    // sendCtrlEnter; otherwise Ctrl+Enter could land in another program.
    if (!isThunderbirdCompose(w))
        return {
            DeliveryResult::Failed,
            QStringLiteral(
                "Thunderbird の作成画面がアクティブではないため送信しませんでした (アクティブ: %1)")
                .arg(w.found ? w.resName + QLatin1Char('/') + w.resClass : QStringLiteral("なし"))};
    if (!sendCtrlEnter())
        return {DeliveryResult::Failed, QStringLiteral("ERROR: キー入力を送れません")};
    // Sent means here that the keystroke was delivered to the X server; Thunderbird itself gives
    // no reply.
    return {DeliveryResult::Sent, QStringLiteral("Thunderbird に送信キーを送りました")};
}

ActiveWindow activeWindow() {
    ActiveWindow out;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return out;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // The focus may sit on a child of the top-level window: walk up to the one with a class.
    Window w = focus;
    // A focus of 0 (none) or PointerRoot is not a real window and cannot be queried. The depth
    // limit bounds the walk up the tree.
    for (int depth = 0; w != 0 && w != PointerRoot && depth < 16; ++depth) {
        XClassHint hint{};
        if (XGetClassHint(display, w, &hint)) {
            out.found = true;
            out.resName = QString::fromLocal8Bit(hint.res_name);
            out.resClass = QString::fromLocal8Bit(hint.res_class);
            // Xlib allocates both strings and the caller must free them, after the copies above
            // are made.
            XFree(hint.res_name);
            XFree(hint.res_class);
            break;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
        // Only the parent is wanted, but XQueryTree allocates the child list as well.
        if (children) XFree(children);
        // A window directly under the root is top-level; if it has no class, found stays false.
        if (parent == root) break;
        w = parent;
    }
    XCloseDisplay(display);
    return out;
}

// The class alone would also match Thunderbird's other windows; the instance name singles out the
// compose window.
bool isThunderbirdCompose(const ActiveWindow& w) {
    return w.found && w.resClass.compare(QLatin1String("thunderbird"), Qt::CaseInsensitive) == 0 &&
           w.resName.compare(QLatin1String("Msgcompose"), Qt::CaseInsensitive) == 0;
}

bool sendCtrlEnter() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return false;
    }
    // Key codes depend on the keyboard mapping in use, so they are looked up on each call.
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    // Keys are released in reverse order. Each press needs its release, or the key would stay down
    // for the whole desktop session.
    XTestFakeKeyEvent(display, ctrl, True, 0);
    XTestFakeKeyEvent(display, enter, True, 0);
    XTestFakeKeyEvent(display, enter, False, 0);
    XTestFakeKeyEvent(display, ctrl, False, 0);
    XFlush(display);
    // Waits until the server has processed the events before the connection is closed.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

} // namespace pv::send
