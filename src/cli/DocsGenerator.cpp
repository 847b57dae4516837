#include "cli/DocsGenerator.h"

#include "cli/CliDocs.h"

#include <QSaveFile>

namespace pv::cli {

namespace {

// Text for roff: backslashes kept, dashes as minus signs, no line taken for a request.
QString roff(QString text) {
    text.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    text.replace(QLatin1Char('-'), QLatin1String("\\-"));
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QLatin1String("\\&"));
    return text;
}

QString header(const char* name) {
    // Left-aligned without hyphenation: usage lines and option names stay whole.
    return QStringLiteral(".TH %1 1 \"\" \"Postvault %2\" \"User Commands\"\n.ad l\n.nh\n")
        .arg(QLatin1String(name), QStringLiteral(PV_PROJECT_VERSION));
}

QString keyTable(const std::vector<std::pair<const char*, const char*>>& keys) {
    QString out;
    for (const auto& [key, text] : keys)
        out += QStringLiteral(".TP\n.B %1\n%2\n")
                   .arg(roff(QLatin1String(key)), roff(QString::fromUtf8(text)));
    return out;
}

const char kDataFolderText[] =
    ".SH FILES\n"
    ".TP\n"
    ".I ~/.local/share/Kirvane/PostvaultDB/\n"
    "The per-user data folder (under $XDG_DATA_HOME when set), readable by its user only: "
    "the settings file postvault.ini, the side files, the first database Postvault.fdb and "
    "import.log. The first start of the window, or the first writing command of "
    "postvault\\-cli, creates it.\n"
    ".TP\n"
    ".I /var/lib/Kirvane/PostvaultDB/\n"
    "The all-users data folder, used when it exists and the per-user one does not.\n"
    ".TP\n"
    ".I config/\n"
    "beside the program: the data folder of a portable copy, used when neither of the above "
    "exists.\n";

const char kEnvironmentText[] =
    ".SH ENVIRONMENT\n"
    ".TP\n"
    ".B PV_DB_PASSWORD\n"
    "The password on a database server (\\-\\-host).\n"
    ".TP\n"
    ".B PV_SMTP_PASSWORD\n"
    "The SMTP password of send.\n"
    ".TP\n"
    ".BR POSTVAULT_USER_DATA_DIR \", \" POSTVAULT_COMMON_DATA_DIR \", \" POSTVAULT_EXE_DIR\n"
    "Replace the per-user data folder, the all-users data folder and the folder looked in for "
    "config/ (each names the finished folder).\n"
    ".TP\n"
    ".B QT_LOGGING_RULES\n"
    "Switches diagnostics on, for example \"pv.*.debug=true\".\n";

} // namespace

QString cliManualPage(const std::vector<Command>& commands) {
    QString out = header("POSTVAULT-CLI");
    out += QStringLiteral(
        ".SH NAME\npostvault\\-cli \\- the command line of the Postvault mail archive\n"
        ".SH SYNOPSIS\n"
        ".B postvault\\-cli\n.I COMMAND\n.RI [ OPTIONS ]\n.br\n"
        ".B postvault\\-cli\n.I COMMAND\n.B \\-\\-help\n.br\n"
        ".B postvault\\-cli\n.RB [ \\-\\-help | \\-\\-version ]\n"
        ".SH DESCRIPTION\n"
        "postvault\\-cli works on the same mail archive, settings and data folder as the "
        "window program\n.BR postvault (1):\n"
        "it imports and stores mail files, lists, searches, shows, exports and deletes stored "
        "messages, backs up database files, decodes TNEF attachments, decrypts PGP messages "
        "and sends bulk mail.\n"
        ".PP\n"
        "Options are written \\-\\-name VALUE or \\-\\-name=VALUE; \\-\\- ends the options. "
        "Every command takes \\-\\-help (\\-h) and prints its help.\n"
        ".SH OPTIONS\n"
        ".TP\n.BR \\-V \", \" \\-\\-version\nPrint the version and end.\n"
        ".TP\n.BR \\-h \", \" \\-\\-help\nList the commands; after a command, that command's "
        "help.\n"
        ".SH COMMANDS\n");
    for (const Command& c : commands) {
        const QString name = QString::fromUtf8(c.name);
        out += QStringLiteral(".SS %1\n.B postvault\\-cli %2\n.PP\n%3\n")
                   .arg(roff(name), roff(QString::fromUtf8(c.usage)),
                        roff(QString::fromUtf8(c.summary)));
        if (const QString more = commandDetails(name); !more.isEmpty())
            out += QStringLiteral(".PP\n%1\n").arg(roff(more));
        for (const QString& o : optionsInUsage(c.usage)) {
            const QString value = optionValueInUsage(c.usage, o);
            out += QStringLiteral(".TP\n.B %1%2\n%3\n")
                       .arg(roff(o),
                            value.isEmpty()
                                ? QString()
                                : QStringLiteral(" \\fI") + roff(value) + QStringLiteral("\\fR"),
                            roff(optionText(name, o)));
        }
    }
    out += QStringLiteral(
        ".SH DATABASE\n"
        "Every command on the archive takes the same database options: \\-\\-db, \\-\\-host "
        "and \\-\\-user. Without \\-\\-db the database of the settings in force is used, "
        "else Postvault.fdb in the data folder. Before one exists there, reading commands "
        "say so and how to make one; init\\-db and import make the data folder (owner-only) "
        "and the database first, as the window's first start does.\n"
        ".SH OUTPUT\n"
        "list, search and show write JSON by default (\\-\\-format json), so scripts can "
        "rely on it; \\-\\-format text writes what a person reads: aligned columns of date, "
        "sender and subject (日時, 送信者, 題目) for list and search, labelled lines and the "
        "body for show. Errors go to standard error, one line each: "
        "\"postvault\\-cli COMMAND: KIND: message\".\n"
        ".SS list and search\nOne JSON object per line and message, newest first, with "
        "these keys in this order:\n");
    out += keyTable(mailViewJsonKeys());
    out += QStringLiteral(".SS show and record\nOne JSON object with these keys:\n");
    out += keyTable(recordJsonKeys());
    out += QStringLiteral(".SH EXIT STATUS\n"
                          ".TP\n.B 0\nThe work was done.\n"
                          ".TP\n.B 1\nThe work failed (also: some files of an import were "
                          "refused).\n"
                          ".TP\n.B 2\nThe command line does not fit the command; nothing was "
                          "done.\n");
    out += QLatin1String(kEnvironmentText);
    out += QLatin1String(kDataFolderText);
    out += QStringLiteral(".SH SEE ALSO\n.BR postvault (1)\n");
    return out;
}

QString appManualPage() {
    QString out = header("POSTVAULT");
    out += QStringLiteral(
        ".SH NAME\npostvault \\- Postvault管理, a desktop archive for e-mail\n"
        ".SH SYNOPSIS\n.B postvault\n.RI [ FILE | STYLE | help ]\n"
        ".SH DESCRIPTION\n"
        "Postvault keeps e\\-mail in a Firebird database: open or drop .eml and .msg files, read "
        "them with their attachments (TNEF and PGP included), store them, search, list, show, "
        "export and delete stored messages, import whole mailboxes, back up the database "
        "files and send one prepared message to a list of recipients. Its window and its "
        "messages are in Japanese. Only one copy runs per user: a second start hands its "
        "mail file to the running copy and brings that window forward.\n"
        ".SH ARGUMENTS\n"
        ".TP\n.I FILE\nA mail file (.eml or .msg) to show; the desktop entry opens mail files "
        "this way.\n"
        ".TP\n.I STYLE\nThe window style for this run: 0 system, 1 light, 2 dark, 3 blue "
        "(any other number is 0).\n"
        ".TP\n.B help\nShow the command-line help text.\n"
        ".PP\nThe manual is in the program's help window (Help menu); it is installed under "
        ".IR /usr/share/postvault/help/ .\n");
    out += QLatin1String(kEnvironmentText);
    out += QLatin1String(kDataFolderText);
    out += QStringLiteral(".SH SEE ALSO\n.BR postvault\\-cli (1)\n");
    return out;
}

QString bashCompletion(const std::vector<Command>& commands) {
    QStringList names;
    for (const Command& c : commands)
        names << QString::fromUtf8(c.name);
    QString out =
        QStringLiteral(
            "# bash completion for postvault-cli (generated from its command registry)\n"
            "_postvault_cli() {\n"
            "    local cur prev cmd\n"
            "    cur=${COMP_WORDS[COMP_CWORD]}\n"
            "    prev=${COMP_WORDS[COMP_CWORD-1]}\n"
            "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
            "        COMPREPLY=($(compgen -W \"%1 help --help --version\" -- \"$cur\"))\n"
            "        return\n"
            "    fi\n"
            "    cmd=${COMP_WORDS[1]}\n"
            "    case \"$cmd\" in\n"
            "    help)\n"
            "        [ \"$COMP_CWORD\" -eq 2 ] && COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))\n"
            "        ;;\n")
            .arg(names.join(QLatin1Char(' ')));
    for (const Command& c : commands) {
        const QString name = QString::fromUtf8(c.name);
        const QStringList options = optionsInUsage(c.usage);
        QStringList files, folders, valued;
        QString choices;
        for (const QString& o : options) {
            if (optionTakesFile(name, o))
                files << o;
            else if (optionTakesFolder(name, o))
                folders << o;
            else if (const QStringList words = optionChoices(name, o); !words.isEmpty())
                choices += QStringLiteral("            %1) COMPREPLY=($(compgen -W \"%2\" -- "
                                          "\"$cur\")); return ;;\n")
                               .arg(o, words.join(QLatin1Char(' ')));
            else if (!optionValueInUsage(c.usage, o).isEmpty())
                valued << o;
        }
        out += QStringLiteral("    %1)\n        case \"$prev\" in\n").arg(name);
        if (!files.isEmpty())
            out += QStringLiteral("            %1) COMPREPLY=($(compgen -f -- \"$cur\")); "
                                  "return ;;\n")
                       .arg(files.join(QLatin1Char('|')));
        if (!folders.isEmpty())
            out += QStringLiteral("            %1) COMPREPLY=($(compgen -d -- \"$cur\")); "
                                  "return ;;\n")
                       .arg(folders.join(QLatin1Char('|')));
        out += choices;
        if (!valued.isEmpty())
            out += QStringLiteral("            %1) return ;;\n").arg(valued.join(QLatin1Char('|')));
        out += QStringLiteral("        esac\n");
        const QStringList positional = positionalChoices(name);
        out += QStringLiteral("        if [[ $cur == -* ]]; then\n"
                              "            COMPREPLY=($(compgen -W \"%1 --help\" -- \"$cur\"))\n")
                   .arg(options.join(QLatin1Char(' ')));
        if (!positional.isEmpty())
            out += QStringLiteral("        else\n"
                                  "            COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))\n")
                       .arg(positional.join(QLatin1Char(' ')));
        else
            out += QStringLiteral("        else\n"
                                  "            COMPREPLY=($(compgen -f -- \"$cur\"))\n");
        out += QStringLiteral("        fi\n        ;;\n");
    }
    out += QStringLiteral("    esac\n}\ncomplete -o filenames -F _postvault_cli postvault-cli\n");
    return out;
}

int writeGeneratedFile(const std::vector<Command>& commands, const QStringList& args) {
    if (args.size() != 2) {
        printError(QStringLiteral("usage: postvault-cli --generate man-cli|man-app|"
                                  "bash-completion FILE"));
        return ExitUsage;
    }
    QString text;
    if (args[0] == QLatin1String("man-cli"))
        text = cliManualPage(commands);
    else if (args[0] == QLatin1String("man-app"))
        text = appManualPage();
    else if (args[0] == QLatin1String("bash-completion"))
        text = bashCompletion(commands);
    else
        return reportUsage("--generate", QStringLiteral("unknown kind ") + args[0]);
    QSaveFile file(args[1]);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        printError(QStringLiteral("postvault-cli --generate: cannot write %1").arg(args[1]));
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace pv::cli
