/*
 * Holds the help texts of the commands and builds a command's help page from them. The command's
 * usage string is the source of which options exist and what their values are called: two regular
 * expressions read both out of it, and the tables here only add explanations, looked up by command
 * and option name. A lookup that finds nothing gives an empty text or list, which commandHelpText
 * leaves out of the page. The remaining functions classify options and positional words by the
 * kind of value they take, again by name, so a renamed option has to be changed in the usage, the
 * tables and these lists together.
 */
#include "cli/CliDocs.h"

#include <QRegularExpression>

namespace pv::cli {

namespace {

// One explanation of an option. The same option may have a general row and rows for single
// commands, since some names mean different things: --to is a folder for backup and a last day
// elsewhere. The texts hold Japanese words and are read as UTF-8.
struct OptionEntry {
    const char* command; // nullptr: every command that takes the option
    const char* option;
    const char* text;
};

// Command-specific entries come before the general one of the same option.
const OptionEntry kOptions[] = {
    {nullptr, "--db",
     "The message database: a file for the embedded engine, or the database's path on the "
     "server with --host. Without it, the database of the settings in force ([MailDB] DBPath), "
     "else Postvault.fdb in the data folder, as the window uses."},
    {nullptr, "--host",
     "A Firebird server (HOST or HOST/PORT) that holds the database; empty or \"localhost\" "
     "means the embedded engine. The password comes from PV_DB_PASSWORD."},
    {nullptr, "--user", "The user name on the database server (SYSDBA when not given)."},
    {"send", "--user",
     "The SMTP user name; the password comes from PV_SMTP_PASSWORD or the "
     "password file of the data folder."},
    {nullptr, "--format",
     "json (the default): one JSON object per message, for scripts; text: aligned columns "
     "for a person to read."},
    {nullptr, "--limit", "At most N messages."},
    {nullptr, "--ini",
     "Read MailAccount1..10 and the parameters from this settings file "
     "instead of the data folder's."},
    {nullptr, "--batch", "N messages are stored in one transaction."},
    {nullptr, "--jobs", "N connections store at once."},
    {nullptr, "--id", "The stored message's Message-ID, as list shows it."},
    {"backup", "--id", "The identifier put in front of each copy's name."},
    {"backup", "--date", "The date put after each copy's name (yyyymmdd)."},
    {nullptr, "--date", "The stored message's date, \"yyyy/mm/dd hh:nn:ss\" as list shows it."},
    {"backup", "--to", "The backup folder."},
    {nullptr, "--from", "The first day of the date range (yyyy/mm/dd)."},
    {"send", "--from", "The sender address (default: the settings')."},
    {nullptr, "--to", "The last day of the date range, included whole (yyyy/mm/dd)."},
    {"send", "--subject", "The subject (default: the settings')."},
    {nullptr, "--subject", "A subject pattern; * and ? are wildcards."},
    {nullptr, "--sender", "A sender name pattern; * and ? are wildcards."},
    {nullptr, "--body", "A line the body must contain; give it again for more lines."},
    {nullptr, "--and", "Every condition must hold (default: any of them)."},
    {nullptr, "--scan", "Read every message instead of asking the body search index."},
    {nullptr, "--timing", "Print the rows found and the time taken on standard error."},
    {nullptr, "--force", "Replace an existing file."},
    {nullptr, "--dir", "Write into this folder under the export name template."},
    {nullptr, "--template", "The export name template (default \"[Subject]_[DateTime]\")."},
    {"send", "--template", "The message template file."},
    {nullptr, "--tnef", "Also decode each TNEF part (winmail.dat) into a folder beside it."},
    {nullptr, "--gpg", "The gpg program (default: the settings' GPGPath, else gpg on PATH)."},
    {nullptr, "--out", "Write the decrypted message's attachments into this folder."},
    {nullptr, "--delimiter",
     "What joins the identifier and the date to a name: _ - スペース 無し."},
    {nullptr, "--files-from",
     "Read more file names from this file, one a line (- for standard "
     "input)."},
    {nullptr, "--list", "The recipient list file."},
    {nullptr, "--attach", "A file to attach; give it again for more files."},
    {nullptr, "--dry-run",
     "Write each message as an .eml file into this folder instead of "
     "sending."},
    {nullptr, "--smtp", "Send directly to this SMTP server (HOST:PORT)."},
    {nullptr, "--via", "Hand each message to sendmail or thunderbird."},
    {nullptr, "--sendmail", "The sendmail-compatible program."},
    {nullptr, "--thunderbird", "The Thunderbird program."},
    {nullptr, "--open-only", "Open each message in Thunderbird without sending it."},
    {nullptr, "--resume", "Go on after the last entry this send log names as sent."},
};

// Longer explanations by command name, shown below the summary. A command without a row gets no
// such paragraph. The text is wrapped when shown, so line breaks in the literals have no effect,
// but the space between two joined pieces must be written out.
const std::pair<const char*, const char*> kDetails[] = {
    {"list",
     "Without --format the messages are written as JSON lines (keys in postvault-cli(1)), newest "
     "first, as they are read; --format text writes the columns 日時, 送信者 and 題目."},
    {"search", "The conditions of the window's search dialog. Dates default to the whole "
               "range. The output is that of list."},
    {"show", "The record of one stored message with its body: JSON with the keys of record "
             "(postvault-cli(1)), "
             "or labelled lines and the body with --format text."},
    {"search-index",
     "create builds the index of an existing database, update applies the changes noted since, "
     "status prints its size as JSON, drop removes it. A database made by Postvault has the "
     "index from the start."},
    {"init-db", "Without PATH the data folder's database is made (Postvault.fdb), and the data "
                "folder with it when missing, readable by this user only."},
    {"import", "Every message is stored as the window's store action stores it; one that is "
               "stored with the same bytes is counted as unchanged. Without --db the "
               "database in force is used, made first at the default place when it is "
               "missing. The summary is also appended to import.log in the data folder."},
    {"store", "One line per file: stored, updated, unchanged or refused with the reason. Without "
              "--db the database in force is used, made first at the default place when it is "
              "missing."},
    {"export", "The bytes are written unchanged; an existing file is replaced only with "
               "--force, and only once the new file is complete."},
    {"backup", "Firebird databases are copied consistently while in use (through the server "
               "with --host). One line per source, then the summary."},
    {"send", "Every entry of the list gets the personalised template, with a pause between "
             "entries; the send log records each result, so --resume can go on after a stop."},
    {"decrypt", "gpg asks for the passphrase through gpg-agent's pinentry; the command "
                "succeeds only when gpg does."},
};

// A row for the command is returned at once, while a general row is only remembered as the walk
// goes on. The command's own row therefore wins wherever it stands: "send" with "--user" meets the
// general row first and still ends at the SMTP one. With several general rows the first counts;
// with no fitting row the result is nullptr.
const OptionEntry* findOption(const QString& command, const QString& option) {
    const OptionEntry* general = nullptr;
    for (const OptionEntry& e : kOptions) {
        if (option != QLatin1String(e.option)) continue;
        if (e.command && command == QLatin1String(e.command)) return &e;
        if (!e.command && !general) general = &e;
    }
    return general;
}

// text in lines of at most 79 columns, each after indent.
QString wrapped(const QString& text, int indent) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space that would join the word to the line. With an indent of 6 and 60
        // characters so far, a word of 12 still fits (79) and one of 13 starts a new line (80).
        // The test for an empty line lets a word that is too long by itself stand alone without a
        // blank line before it.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > 79) {
            lines << QString(indent, QLatin1Char(' ')) + line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The loop writes a line only when the next word overflows it, so the last one is still
    // pending here. An empty text leaves nothing pending and gives an empty result.
    if (!line.isEmpty()) lines << QString(indent, QLatin1Char(' ')) + line;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QStringList optionsInUsage(const char* usage) {
    // A letter or digit must follow the two dashes, so a bare "--" in a usage line is not taken
    // for an option. Capital letters end a name.
    static const QRegularExpression option(QStringLiteral("--[a-z0-9][a-z0-9-]*"));
    QStringList found;
    // Keeps the order of first appearance and drops repeats, so an option that a usage line shows
    // in two alternatives is explained once.
    for (const auto& m : option.globalMatch(QString::fromUtf8(usage)))
        if (!found.contains(m.captured())) found << m.captured();
    return found;
}

// Finds the word that stands for an option's value, or gives an empty string for a flag. The
// lookahead stops a name from matching the start of a longer one, such as --to in --to-all. The
// value may not begin with a dash, bracket or bar, so "[--force]" and "--and --scan" yield
// nothing, but it may contain bars: "--via sendmail|thunderbird" yields both words. The optional
// tail takes in the second half of a quoted "yyyy/mm/dd hh:nn:ss". A plain word right after a flag
// would be read as its value, so usage lines have to close a flag with a bracket.
QString optionValueInUsage(const char* usage, const QString& option) {
    const QRegularExpression value(QRegularExpression::escape(option) +
                                   QStringLiteral("(?![a-z0-9-]) +([^ \\[\\]()|-][^ \\[\\]()]*"
                                                  "(?: [a-z:]+\")?)"));
    const auto m = value.match(QString::fromUtf8(usage));
    return m.hasMatch() ? m.captured(1) : QString();
}

QString optionText(const QString& command, const QString& option) {
    const OptionEntry* e = findOption(command, option);
    return e ? QString::fromUtf8(e->text) : QString();
}

QString commandDetails(const QString& command) {
    for (const auto& [name, text] : kDetails)
        if (command == QLatin1String(name)) return QString::fromUtf8(text);
    return QString();
}

// The fixed values an option accepts; an empty list means that it has none to offer. The words
// repeat those in the option texts above, so a new choice has to be added in both places.
QStringList optionChoices(const QString& command, const QString& option) {
    if (option == QLatin1String("--format"))
        return {QStringLiteral("text"), QStringLiteral("json")};
    // --via is tied to send here although its text is a general row, so asking for it under
    // another command gives no choices.
    if (command == QLatin1String("send") && option == QLatin1String("--via"))
        return {QStringLiteral("sendmail"), QStringLiteral("thunderbird")};
    if (option == QLatin1String("--delimiter"))
        return {QStringLiteral("_"), QStringLiteral("-"), QStringLiteral("スペース"),
                QStringLiteral("無し")};
    return {};
}

// Tells whether the value is the path of a file, programs such as --gpg included. --template
// depends on the command: for send it names a file, elsewhere it is a pattern for export names and
// no path.
bool optionTakesFile(const QString& command, const QString& option) {
    static const QStringList files{QStringLiteral("--db"),        QStringLiteral("--ini"),
                                   QStringLiteral("--gpg"),       QStringLiteral("--list"),
                                   QStringLiteral("--attach"),    QStringLiteral("--resume"),
                                   QStringLiteral("--sendmail"),  QStringLiteral("--thunderbird"),
                                   QStringLiteral("--files-from")};
    return files.contains(option) ||
           (command == QLatin1String("send") && option == QLatin1String("--template"));
}

// The counterpart of optionTakesFile for folders; no option is in both. --to counts only for
// backup, because its general meaning is a date. --dry-run belongs here since it takes the folder
// the .eml files are written to.
bool optionTakesFolder(const QString& command, const QString& option) {
    static const QStringList folders{QStringLiteral("--dir"), QStringLiteral("--out"),
                                     QStringLiteral("--dry-run")};
    return folders.contains(option) ||
           (command == QLatin1String("backup") && option == QLatin1String("--to"));
}

// Only search-index has a fixed set of words in a positional place, the four actions its text in
// kDetails explains. Other commands get an empty list.
QStringList positionalChoices(const QString& command) {
    if (command == QLatin1String("search-index"))
        return {QStringLiteral("create"), QStringLiteral("update"), QStringLiteral("status"),
                QStringLiteral("drop")};
    return {};
}

// Pairs of key and explanation in a fixed order. The list is built on the first call and lives
// until the program ends, so callers may keep the reference. Its keys are in capitals, unlike
// those of recordJsonKeys, and the spelling differs between the lists in case only where both have
// a key.
const std::vector<std::pair<const char*, const char*>>& mailViewJsonKeys() {
    static const std::vector<std::pair<const char*, const char*>> keys{
        {"MESSAGE_ID", "the Message-ID (with its angle brackets)"},
        {"MESSAGE_DATE", "the date, \"yyyy/mm/dd hh:nn:ss\"; with MESSAGE_ID it names the "
                         "message for show, export and delete"},
        {"ACCOUNT_KEY", "the own account the message belongs to"},
        {"SENDER_NAME", "the sender's name"},
        {"SENDER_ADDRESS", "the sender's address"},
        {"RECIEVE_NAME", "the receiver's name"},
        {"RECIEVE_ADDRESS", "the receiver's address"},
        {"MESSAGE_SUBJECT", "the subject"},
        {"MESSAGE_FILENAME", "the stored file's name (empty when no file is stored)"},
    };
    return keys;
}

// Describes the output of both record and show. Where a text names one of them in brackets, that
// meaning holds for that command only: SourceFile is the file read for record and the stored
// file's name for show.
const std::vector<std::pair<const char*, const char*>>& recordJsonKeys() {
    static const std::vector<std::pair<const char*, const char*>> keys{
        {"Message_ID", "the Message-ID"},
        {"Message_Date", "the date, \"yyyy/mm/dd hh:nn:ss\""},
        {"Account_Key", "the own account the message belongs to"},
        {"Sender_Name", "the sender's name"},
        {"Sender_Address", "the sender's address"},
        {"Recieve_Name", "the receiver's name"},
        {"Recieve_Address", "the receiver's address"},
        {"Message_Subject", "the subject"},
        {"Message_dtype", "the kind of body: one character"},
        {"Message_ftype", "the kind of file: one character"},
        {"SourceFile", "the file read (record) or the stored file's name (show)"},
        {"MailBody", "the body text as the window's text pane shows it"},
        {"attachments", "the attachment names, in order (record)"},
    };
    return keys;
}

// Puts the page together from top to bottom: usage, summary, details, options, exit codes. Each
// block brings its own blank line in front, so a block left out leaves no gap. The result has no
// line break at its end.
QString commandHelpText(const Command& c) {
    const QString name = QString::fromUtf8(c.name);
    QStringList lines;
    lines << QStringLiteral("usage: postvault-cli %1").arg(QString::fromUtf8(c.usage));
    lines << QString() << QString::fromUtf8(c.summary);
    if (const QString more = commandDetails(name); !more.isEmpty())
        lines << QString() << wrapped(more, 0);
    // The options come from the usage string and not from kOptions, so an option missing from the
    // usage is not shown even when a text for it exists.
    const QStringList options = optionsInUsage(c.usage);
    if (!options.isEmpty()) lines << QString() << QStringLiteral("options:");
    for (const QString& o : options) {
        const QString value = optionValueInUsage(c.usage, o);
        // The option stands at column 2 with its value word, as in "  --db DB", and its text
        // follows at an indent of 6. A flag has no value word and gets no trailing space. An
        // option without a text still gets its own line.
        lines << QStringLiteral("  %1%2").arg(o, value.isEmpty() ? QString() : u' ' + value);
        if (const QString text = optionText(name, o); !text.isEmpty()) lines << wrapped(text, 6);
    }
    lines << QString() << QStringLiteral("exit codes: 0 done, 1 failed, 2 usage error");
    return lines.join(QLatin1Char('\n'));
}

} // namespace pv::cli
