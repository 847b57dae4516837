/*
 * Sorts a command's words into options and positional words in one pass, checking each option
 * against its spec as it is met. Required options and the positional count are checked after the
 * pass, since only then is everything known. The first misfit ends the parse with a usage error,
 * so a caller gets either complete arguments or none.
 */
#include "cli/CliArguments.h"

#include <QFileInfo>

namespace pv::cli {

namespace {

Error usage(const QString& text) {
    return makeError(ErrorCode::Usage, text);
}

// "-x" and "--x" are option words; "-" alone (a conventional name for standard input) and
// negative numbers are not.
bool looksLikeOption(const QString& word) {
    if (word.size() < 2 || !word.startsWith(QLatin1Char('-'))) return false;
    bool number = false;
    // "-5" converts to a whole number and so counts as a positional word.
    word.toLongLong(&number);
    return !number;
}

} // namespace

Result<CliArguments> parseCommandLine(const QStringList& args,
                                      std::initializer_list<OptionSpec> options,
                                      PositionalSpec positional) {
    CliArguments out;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args[i];
        if (!optionsEnded && word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !looksLikeOption(word)) {
            out.positional << word;
            continue;
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& o : options)
            if (word == QLatin1String(o.name)) option = &o;
        if (!option) return usage(QStringLiteral("unknown option %1").arg(word));
        if (out.has(word) && !option->repeatable)
            return usage(QStringLiteral("%1 is given twice").arg(word));
        if (option->kind == OptionKind::Flag) {
            out.options.insert(word, QString());
            continue;
        }
        if (i + 1 >= args.size()) return usage(QStringLiteral("%1 needs a value").arg(word));
        // The next word is taken as the value whatever it looks like: in "--db --out", "--out" is
        // the value of "--db".
        const QString value = args[++i];
        if (option->kind == OptionKind::Number) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < option->minimum)
                return usage(QStringLiteral("%1 needs a whole number of at least %2, not '%3'")
                                 .arg(word)
                                 .arg(option->minimum)
                                 .arg(value));
        }
        if (option->kind == OptionKind::ExistingFile && !QFileInfo(value).isFile())
            return usage(QStringLiteral("%1: no such file: %2").arg(word, value));
        // A repeated option overwrites its entry here, so after "--x a --x b" value() gives "b"
        // while values() gives both in order.
        out.options.insert(word, value);
        if (option->repeatable) out.repeated[word] << value;
    }
    for (const OptionSpec& o : options)
        if (o.required && !out.has(QLatin1String(o.name)))
            return usage(QStringLiteral("missing %1").arg(QLatin1String(o.name)));
    if (out.positional.size() < positional.minimum)
        return usage(QStringLiteral("missing %1").arg(QLatin1String(positional.what)));
    // A negative maximum means no limit. With a maximum of 1 and the words a, b, c, the message
    // names "b c".
    if (positional.maximum >= 0 && out.positional.size() > positional.maximum)
        return usage(QStringLiteral("too many arguments: %1")
                         .arg(out.positional.mid(positional.maximum).join(QLatin1Char(' '))));
    return out;
}

} // namespace pv::cli
