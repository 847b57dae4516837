// postvault-cli send: one bulk-sending run on the same core as the window's sending page.
//   send --list FILE --template FILE [--subject S] [--from ADDR] [--attach F]...
//        (--dry-run DIR | --smtp HOST:PORT [--user U] | --via sendmail [--sendmail PATH]
//         | --via thunderbird [--thunderbird PATH] [--open-only]) [--resume LOG]
// Every entry of the list is sent to. The SMTP password comes from PV_SMTP_PASSWORD, else from
// the password file in the data folder (its key in the Secret Service). The sender name,
// default subject, sender address and charset come from the settings when not given.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/send/ListFiles.h"
#include "core/send/MailPrograms.h"
#include "core/send/PasswordFile.h"
#include "core/send/Senders.h"
#include "core/settings/DataFolder.h"
#include "core/settings/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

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

// Options are checked against each other first, then the plan, the sender and the log are made in
// that order. A wrong option or an unreadable list therefore ends the command before a log is
// opened or runSend is called.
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
                                     {"--resume", OptionKind::ExistingFile},
                                     {"--via"},
                                     {"--sendmail"},
                                     {"--thunderbird"},
                                     {"--open-only", OptionKind::Flag}},
                                    {0, 0, ""});
    if (!a) return reportUsage("send", a.error());

    const QString via = a->value("--via");
    // Each bool counts as 0 or 1, so the sum is the number of ways given: --dry-run with --smtp
    // makes 2 and none at all makes 0, and both are refused.
    int ways = int(a->has("--dry-run")) + int(a->has("--smtp")) + int(a->has("--via"));
    if (ways != 1)
        return reportUsage("send", QStringLiteral("give one of --dry-run, --smtp or --via"));
    // The last branch of the sender chain depends on this check: it takes whatever is not dry-run,
    // SMTP or sendmail to be thunderbird.
    if (a->has("--via") && via != QLatin1String("sendmail") && via != QLatin1String("thunderbird"))
        return reportUsage("send", QStringLiteral("--via takes sendmail or thunderbird"));
    if (a->has("--user") && !a->has("--smtp"))
        return reportUsage("send", QStringLiteral("--user needs --smtp"));
    // Comparing the value of --via, not just its presence, also refuses --sendmail beside
    // --dry-run or --smtp. The next check works the same way.
    if (a->has("--sendmail") && via != QLatin1String("sendmail"))
        return reportUsage("send", QStringLiteral("--sendmail needs --via sendmail"));
    if ((a->has("--thunderbird") || a->has("--open-only")) && via != QLatin1String("thunderbird"))
        return reportUsage("send",
                           QStringLiteral("--thunderbird and --open-only need --via thunderbird"));

    const Defaults defaults = defaultsFromSettings();
    auto entries = readRecipientList(a->value("--list"));
    if (!entries) return reportError("send", entries.errorValue());
    auto templ = readTemplateFile(a->value("--template"));
    if (!templ) return reportError("send", templ.errorValue());

    SendPlan plan;
    for (const QString& e : *entries)
        plan.entries << RecipientEntry{e.trimmed(), true};
    // has() decides, not the text, so an option given with an empty value still replaces the
    // setting. The subject follows the same rule.
    plan.senderEntry = a->has("--from") ? a->value("--from") : defaults.fromAddress;
    plan.fromName = defaults.fromName;
    plan.subject = a->has("--subject") ? a->value("--subject") : defaults.subject;
    plan.templ = *templ;
    // --attach may be repeated, hence values(). Relative names are resolved against the current
    // directory now, so a sender or mail program need not share that directory.
    for (const QString& f : a->values("--attach"))
        plan.attachments << QFileInfo(f).absoluteFilePath();
    // Only 1 is passed on as it is; any other number in the settings, such as 2 or -1, becomes 0.
    plan.pageCharset = defaults.charset == 1 ? 1 : 0;
    plan.pauseMs = pauseFromEnvironment();

    // runSend gets this object by reference, so it has to live until the run has returned.
    std::unique_ptr<MailSender> sender;
    if (a->has("--dry-run")) {
        sender = std::make_unique<DryRunSender>(a->value("--dry-run"));
    } else if (a->has("--smtp")) {
        const QString hostPort = a->value("--smtp");
        // The last colon splits the text, so a host that contains colons stays whole: "[::1]:25"
        // gives host "[::1]" and port "25". A position of -1 means no colon and 0 means an empty
        // host; both are refused.
        const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0) return reportUsage("send", QStringLiteral("--smtp takes HOST:PORT"));
        SmtpSettings s;
        s.host = hostPort.left(colon);
        s.port = hostPort.mid(colon + 1);
        // parsePort is used only as a check, with 0 meaning failure; the settings keep the port as
        // text.
        if (parsePort(s.port) == 0)
            return reportUsage("send",
                               QStringLiteral("--smtp: the port is not a number: %1").arg(s.port));
        s.user = a->value("--user");
        s.caFile = extraCaFileFromEnvironment();
        // Without a user no password is looked up, so a missing password file does not matter
        // then. With one, the environment variable wins as soon as it is set, even to an empty
        // text, and the file is not read.
        if (!s.user.isEmpty()) {
            if (qEnvironmentVariableIsSet("PV_SMTP_PASSWORD")) {
                s.password = qEnvironmentVariable("PV_SMTP_PASSWORD");
            } else {
                auto pw = readPasswordFile(QDir(defaults.dataFolder).filePath(kPasswordFileName));
                if (!pw) return reportError("send", pw.errorValue());
                s.password = *pw;
            }
        }
        sender = std::make_unique<SmtpSender>(s);
    } else if (via == QLatin1String("sendmail")) {
        SendmailSettings s;
        // Without --sendmail the program keeps the value that SendmailSettings starts with.
        if (a->has("--sendmail")) s.program = a->value("--sendmail");
        s.account = defaults.exchangerAccount;
        sender = std::make_unique<SendmailSender>(s);
    } else {
        ThunderbirdSettings s;
        s.program = a->has("--thunderbird") ? a->value("--thunderbird") : defaults.thunderbirdPath;
        s.openOnly = a->has("--open-only");
        sender = std::make_unique<ThunderbirdSender>(s);
    }

    // Stays empty without --resume, so no address is held back.
    QSet<QString> skip;
    QString logPath = SendLog::newLogPath(defaults.dataFolder);
    if (a->has("--resume")) {
        // The resumed log is used twice: its addresses fill the skip set, then the same path goes
        // to log.open below. It is read first, while this run has not yet opened it.
        logPath = a->value("--resume");
        auto done = SendLog::addressesNotToSendAgain(logPath);
        if (!done) return reportError("send", done.errorValue());
        skip = *done;
    }
    SendLog log;
    if (auto opened = log.open(logPath); !opened) return reportError("send", opened.errorValue());

    RunHooks hooks;
    // Prints position, result word, address and detail, separated by tabs. An entry skipped by
    // --resume gets its own word in place of its outcome's result. The three texts go into one
    // arg() call, so a "%3" inside an address is not taken for a marker.
    hooks.entryDone = [](const EntryReport& e) {
        printLine(
            QStringLiteral("%1\t%2\t%3\t%4")
                .arg(e.position)
                .arg(e.skippedByResume ? QStringLiteral("skipped") : resultWord(e.outcome.result),
                     e.address, e.outcome.detail));
    };
    const RunReport report = runSend(plan, *sender, &log, skip, hooks);
    // Problems end the command here, without the copy line or the summary text.
    if (!report.problems.isEmpty()) {
        for (const QString& p : report.problems)
            printError(QStringLiteral("postvault-cli send: %1").arg(p));
        return ExitFailed;
    }
    // The copy to the sender is no entry of the list, so its line has 0 as position. Its address
    // is worked out again from the plan, which must therefore stay unchanged after runSend.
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
               "(--dry-run DIR | --smtp HOST:PORT [--user U] | --via sendmail [--sendmail PATH] | "
               "--via thunderbird [--thunderbird PATH] [--open-only]) [--resume LOG]",
               "send the template to every entry of the list (or write .eml files with --dry-run)",
               runSendCommand)
