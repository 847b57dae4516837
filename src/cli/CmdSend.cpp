// postvault-cli send: one bulk-sending run on the same core as the window's sending page.
//   send --list FILE --template FILE [--subject S] [--from ADDR] [--attach F]...
//        (--dry-run DIR | --smtp HOST:PORT [--user U] [--password-fd N] | --via sendmail
//         [--sendmail PATH] | --via thunderbird [--thunderbird PATH] [--open-only])
//        [--resume LOG [--resend-unknown]] [--allow-substitution] [--send-duplicates]
// Every entry of the list is sent to. The SMTP password is read from descriptor N, else from
// the password file in the data folder (its key in the Secret Service). The sender name,
// default subject, sender address and charset come from the settings when not given. A
// resume takes the way of sending its log names. Output lines keep fixed English words
// (sent, failed, unknown, opened, written, skipped, duplicate) for scripts.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/send/ListFiles.h"
#include "core/send/MailPrograms.h"
#include "core/send/PasswordFile.h"
#include "core/send/Senders.h"
#include "core/settings/DataFolder.h"
#include "core/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>

namespace {

using namespace pv::cli;
using namespace pv::send;

// Values that stand in for options not given. dataFolder is more than a default: the password file
// is read from it and the path of a new log is made from it.
struct Defaults {
    QString dataFolder;
    QString fromAddress, fromName, subject, exchangerAccount, thunderbirdPath;
    int charset = 0;
};

Defaults defaultsFromSettings() {
    Defaults d;
    auto locations = pv::settings::DataLocations::fromSystem();
    // Both the data folder and the ini file name are worked out from this name, so it must be set
    // before either call.
    locations.exeName = QStringLiteral("postvault");
    d.dataFolder = pv::settings::resolveDataFolder(locations).path;
    auto ini =
        pv::settings::IniFile::open(pv::settings::iniFilePath(d.dataFolder, locations.exeName));
    // Settings that can't be opened are no error: the texts stay empty and charset stays 0, but
    // dataFolder is already filled in.
    if (!ini) return d;
    d.fromAddress = ini->readString(u"Connection", u"MyMailAddress", {});
    d.fromName = ini->readString(u"Connection", u"FromName", {});
    d.subject = ini->readString(u"Connection", u"MyMailSubject", {});
    d.exchangerAccount = ini->readString(u"Connection", u"ExchangerAccount", {});
    d.charset = ini->readInteger(u"Connection", u"Mail_Encode", 0);
    // The placeholder is both the fallback for a missing key and a value the file itself may hold.
    // In both cases thunderbirdPath stays empty.
    const QString thdr = ini->readString(u"Condition", u"ThdrPath", QStringLiteral("Dummy Data"));
    if (thdr != QLatin1String("Dummy Data")) d.thunderbirdPath = thdr;
    return d;
}

// The pause between messages in milliseconds. 0 is accepted; an unset, non-numeric or negative
// value gives 5000. So "250" gives 250, while "abc" and "-1" both give 5000.
int pauseFromEnvironment() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("POSTVAULT_SEND_PAUSE_MS", &ok);
    return ok && ms >= 0 ? ms : 5000;
}

// The password for a login: read from the descriptor the caller gave (its first line), else
// from the password file. Never from the environment, where every process of the user and
// /proc/PID/environ could read it.
pv::Result<QString> smtpPassword(const CliArguments& a, const QString& dataFolder) {
    if (a.has("--password-fd")) {
        const int fd = int(a.number("--password-fd", 0));
        QFile in;
        if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return pv::Error(QStringLiteral("--password-fd %1 を読めません").arg(fd),
                             pv::ErrorCode::Io, in.errorString());
        QByteArray line = in.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    return readPasswordFile(QDir(dataFolder).filePath(kPasswordFileName));
}

// The way of sending the command line names (nothing when it names none).
std::optional<SendRoute> routeFromArguments(const CliArguments& a, const Defaults& defaults) {
    SendRoute r;
    if (a.has("--dry-run")) {
        r.kind = SendRoute::Kind::DryRun;
        r.folder = a.value("--dry-run");
    } else if (a.has("--smtp")) {
        const QString hostPort = a.value("--smtp");
        const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
        r.kind = SendRoute::Kind::Smtp;
        r.host = colon > 0 ? hostPort.left(colon) : hostPort;
        r.port = colon > 0 ? hostPort.mid(colon + 1) : QString();
        r.user = a.value("--user");
    } else if (a.value("--via") == QLatin1String("sendmail")) {
        r.kind = SendRoute::Kind::Sendmail;
        r.program = a.has("--sendmail") ? a.value("--sendmail") : SendmailSettings().program;
        r.account = defaults.exchangerAccount;
    } else if (a.value("--via") == QLatin1String("thunderbird")) {
        r.kind = SendRoute::Kind::Thunderbird;
        r.program = a.has("--thunderbird") ? a.value("--thunderbird") : defaults.thunderbirdPath;
        r.openOnly = a.has("--open-only");
    } else {
        return std::nullopt;
    }
    return r;
}

bool sameTarget(const SendRoute& a, const SendRoute& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case SendRoute::Kind::Smtp:
        return a.host == b.host && a.port == b.port && a.user == b.user;
    case SendRoute::Kind::Sendmail:
    case SendRoute::Kind::Thunderbird:
        return QFileInfo(a.program).absoluteFilePath() == QFileInfo(b.program).absoluteFilePath();
    case SendRoute::Kind::DryRun:
        return true;
    }
    return false;
}

int runSendCommand(const QStringList& args) {
    const auto a = parseCommandLine(args,
                                    {{"--list", OptionKind::ExistingFile, true},
                                     {"--template", OptionKind::ExistingFile, true},
                                     {"--subject"},
                                     {"--from"},
                                     {"--attach", OptionKind::Text, false, 0, true},
                                     {"--dry-run"},
                                     {"--smtp"},
                                     {"--user"},
                                     {"--password-fd", OptionKind::Number, false, 0},
                                     {"--resume", OptionKind::ExistingFile},
                                     {"--resend-unknown", OptionKind::Flag},
                                     {"--allow-substitution", OptionKind::Flag},
                                     {"--send-duplicates", OptionKind::Flag},
                                     {"--via"},
                                     {"--sendmail"},
                                     {"--thunderbird"},
                                     {"--open-only", OptionKind::Flag}},
                                    {0, 0, ""});
    if (!a) return reportUsage("send", a.error());

    const QString via = a->value("--via");
    int ways = int(a->has("--dry-run")) + int(a->has("--smtp")) + int(a->has("--via"));
    if (ways > 1 || (ways == 0 && !a->has("--resume")))
        return reportUsage("send", QStringLiteral("give one of --dry-run, --smtp or --via"));
    if (a->has("--via") && via != QLatin1String("sendmail") && via != QLatin1String("thunderbird"))
        return reportUsage("send", QStringLiteral("--via takes sendmail or thunderbird"));
    if (a->has("--user") && !a->has("--smtp"))
        return reportUsage("send", QStringLiteral("--user needs --smtp"));
    if (a->has("--sendmail") && via != QLatin1String("sendmail"))
        return reportUsage("send", QStringLiteral("--sendmail needs --via sendmail"));
    if ((a->has("--thunderbird") || a->has("--open-only")) && via != QLatin1String("thunderbird"))
        return reportUsage("send",
                           QStringLiteral("--thunderbird and --open-only need --via thunderbird"));
    if (a->has("--resend-unknown") && !a->has("--resume"))
        return reportUsage("send", QStringLiteral("--resend-unknown needs --resume"));
    if (a->has("--smtp")) {
        const QString hostPort = a->value("--smtp");
        const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0) return reportUsage("send", QStringLiteral("--smtp takes HOST:PORT"));
        if (parsePort(hostPort.mid(colon + 1)) == 0)
            return reportUsage("send", QStringLiteral("--smtp: the port is not a number: %1")
                                           .arg(hostPort.mid(colon + 1)));
    }

    const Defaults defaults = defaultsFromSettings();
    auto entries = readRecipientList(a->value("--list"));
    if (!entries) return reportError("send", entries.errorValue());
    auto templ = readTemplateFile(a->value("--template"));
    if (!templ) return reportError("send", templ.errorValue());

    SendPlan plan;
    for (const QString& e : *entries)
        plan.entries << RecipientEntry{e.trimmed(), true};
    plan.senderEntry = a->has("--from") ? a->value("--from") : defaults.fromAddress;
    plan.fromName = defaults.fromName;
    plan.subject = a->has("--subject") ? a->value("--subject") : defaults.subject;
    plan.templ = *templ;
    for (const QString& f : a->values("--attach"))
        plan.attachments << QFileInfo(f).absoluteFilePath();
    plan.pageCharset = defaults.charset == 1 ? 1 : 0;
    plan.pauseMs = pauseFromEnvironment();
    plan.sendDuplicatesOnce = !a->has("--send-duplicates");

    // A resume goes the way its log names; another way on the command line is refused.
    RunResume resume;
    QString logPath = SendLog::newLogPath(defaults.dataFolder);
    std::optional<SendRoute> route = routeFromArguments(*a, defaults);
    if (a->has("--resume")) {
        logPath = a->value("--resume");
        auto state = SendLog::readResume(logPath);
        if (!state) return reportError("send", state.errorValue());
        if (state->route) {
            if (route && !sameTarget(*route, *state->route))
                return reportError(
                    "send", pv::Error(QStringLiteral(
                                          "送信ログは %1 で送信されています。同じ送信方法で"
                                          "続けてください (送信方法を省くとログの方法で送信します)")
                                          .arg(state->route->describe()),
                                      pv::ErrorCode::BadInput));
            if (!route) route = state->route;
        } else if (!route) {
            return reportUsage("send", QStringLiteral("the log names no way of sending: give one "
                                                      "of --dry-run, --smtp or --via"));
        }
        resume = RunResume::from(*state, a->has("--resend-unknown"));
        if (!state->unknown.isEmpty() && !a->has("--resend-unknown"))
            for (const QString& u : state->unknown)
                printError(QStringLiteral("postvault-cli send: 不明 (再送しません。送るには "
                                          "--resend-unknown): %1")
                               .arg(u));
    }

    std::unique_ptr<MailSender> sender;
    switch (route->kind) {
    case SendRoute::Kind::DryRun:
        sender = std::make_unique<DryRunSender>(route->folder);
        break;
    case SendRoute::Kind::Smtp: {
        SmtpSettings s;
        s.host = route->host;
        s.port = route->port;
        s.user = route->user;
        s.caFile = extraCaFileFromEnvironment();
        if (!s.user.isEmpty()) {
            auto pw = smtpPassword(*a, defaults.dataFolder);
            if (!pw) return reportError("send", pw.errorValue());
            s.password = *pw;
        }
        sender = std::make_unique<SmtpSender>(s);
        break;
    }
    case SendRoute::Kind::Sendmail: {
        SendmailSettings s;
        s.program = route->program;
        s.account = route->account;
        sender = std::make_unique<SendmailSender>(s);
        break;
    }
    case SendRoute::Kind::Thunderbird: {
        ThunderbirdSettings s;
        s.program = route->program;
        s.openOnly = route->openOnly;
        sender = std::make_unique<ThunderbirdSender>(s);
        break;
    }
    }

    // Everything that stops a run is said before the first message.
    QStringList problems = checkPlan(plan) + sender->checkBeforeRun(plan);
    if (!problems.isEmpty()) {
        for (const QString& p : problems)
            printError(QStringLiteral("postvault-cli send: %1").arg(p));
        return ExitFailed;
    }
    const QStringList subs = substitutionReport(plan);
    if (!subs.isEmpty()) {
        for (const QString& line : subs)
            printError(QStringLiteral("postvault-cli send: 置き換えられる文字: %1").arg(line));
        if (!a->has("--allow-substitution")) {
            printError(QStringLiteral("postvault-cli send: 送信しませんでした (このまま送るには "
                                      "--allow-substitution)"));
            return ExitFailed;
        }
    }
    for (const QString& d : duplicateAddresses(plan))
        printError(QStringLiteral("postvault-cli send: 重複したアドレス (%1): %2")
                       .arg(plan.sendDuplicatesOnce ? QStringLiteral("1回だけ送信します")
                                                    : QStringLiteral("それぞれ送信します"),
                            d));

    SendLog log;
    if (auto opened = log.open(logPath); !opened) return reportError("send", opened.errorValue());

    RunHooks hooks;
    hooks.entryDone = [](const EntryReport& e) {
        const QString word = e.skippedAsDuplicate ? QStringLiteral("duplicate")
                             : e.skippedByResume  ? QStringLiteral("skipped")
                                                  : resultWord(e.outcome.result);
        printLine(QStringLiteral("%1\t%2\t%3\t%4")
                      .arg(e.position)
                      .arg(word, e.address, e.outcome.detail));
    };
    const RunReport report = runSend(plan, *sender, &log, resume, hooks);
    if (!report.problems.isEmpty()) {
        for (const QString& p : report.problems)
            printError(QStringLiteral("postvault-cli send: %1").arg(p));
        return ExitFailed;
    }
    if (report.copyToSelf)
        printLine(QStringLiteral("0\t%1\t%2\t%3")
                      .arg(resultWord(report.copyToSelf->result), prepareCopyToSelf(plan).address,
                           report.copyToSelf->detail));
    printLine(report.messageText());
    return report.allDelivered() ? ExitOk : ExitFailed;
}

} // namespace

PV_CLI_COMMAND("send",
               "send --list FILE --template FILE [--subject S] [--from ADDR] [--attach F]... "
               "(--dry-run DIR | --smtp HOST:PORT [--user U] [--password-fd N] | --via sendmail "
               "[--sendmail PATH] | --via thunderbird [--thunderbird PATH] [--open-only]) "
               "[--resume LOG [--resend-unknown]] [--allow-substitution] [--send-duplicates]",
               "send the template to every entry of the list (or write .eml files with --dry-run)",
               runSendCommand)
