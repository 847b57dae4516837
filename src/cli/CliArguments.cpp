/*
 * Sorts a command's words into options and positional words and checks them against the specs the
 * command passes in. One walk from left to right keeps only the first misfit and goes on, because
 * a help word further along ends the parse at once with its own result. Required options and the
 * number of positional words are checked after the walk, and only when it noted nothing.
 */
#include "cli/CliArguments.h"

#include <QFileInfo>
#include <optional>

namespace pv::cli {

namespace {

Error usage(const QString& text) {
    return makeError(ErrorCode::Usage, text);
}

// "-x" and "--x" are option words; "-" alone (a conventional name for standard input) and
// negative numbers are not.
bool looksLikeOption(const QString& word) {
    // "-5" reads as a whole number and stays positional, while "-1.5" does not and counts as an
    // option word.
    if (word.size() < 2 || !word.startsWith(QLatin1Char('-'))) return false;
    bool number = false;
    word.toLongLong(&number);
    return !number;
}

bool isHelpWord(const QString& word) {
    return word == QLatin1String("--help") || word == QLatin1String("-h");
}

} // namespace

Result<CliArguments> parseCommandLine(const QStringList& args,
                                      std::initializer_list<OptionSpec> options,
                                      PositionalSpec positional) {
    // The explicit vector selects the other overload; passing the list on as it is would call this
    // one again.
    return parseCommandLine(args, std::vector<OptionSpec>(options), positional);
}

Result<CliArguments> parseCommandLine(const QStringList& args,
                                      const std::vector<OptionSpec>& options,
                                      PositionalSpec positional) {
    CliArguments out;
    // The first thing that does not fit; the walk goes on, so a help word later on the
    // line still wins.
    std::optional<Error> wrong;
    const auto note = [&](const QString& text) {
        if (!wrong) wrong = usage(text);
    };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& given = args[i];
        if (!optionsEnded && given == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !looksLikeOption(given)) {
            out.positional << given;
            continue;
        }
        if (isHelpWord(given)) return usage(kHelpRequest);
        // "--name=VALUE": the value is glued to its option.
        QString word = given;
        std::optional<QString> glued;
        // An "=" at index 2 leaves no name, so "--=x" is looked up whole. Only the first "="
        // splits: "--db=a=b" gives --db the value "a=b", and "--db=" an empty one.
        if (const qsizetype eq = given.indexOf(QLatin1Char('='));
            eq > 2 && given.startsWith(QLatin1String("--"))) {
            word = given.left(eq);
            glued = given.mid(eq + 1);
        }
        const OptionSpec* option = nullptr;
        // There is no break, so the last spec of a name wins and a command's own entry replaces a
        // shared one put before it.
        for (const OptionSpec& o : options)
            if (word == QLatin1String(o.name)) option = &o;
        if (!option) {
            note(QStringLiteral("unknown option %1").arg(word));
            continue;
        }
        if (out.has(word) && !option->repeatable)
            note(QStringLiteral("%1 is given twice").arg(word));
        if (option->kind == OptionKind::Flag) {
            if (glued) note(QStringLiteral("%1 takes no value").arg(word));
            out.options.insert(word, QString());
            continue;
        }
        if (!glued && i + 1 >= args.size()) {
            note(QStringLiteral("%1 needs a value").arg(word));
            continue;
        }
        // The next word is taken whatever it looks like: in "--db --help" the help word becomes
        // the value of --db.
        const QString value = glued ? *glued : args[++i];
        if (option->kind == OptionKind::Number) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < option->minimum)
                note(QStringLiteral("%1 needs a whole number of at least %2, not '%3'")
                         .arg(word)
                         .arg(option->minimum)
                         .arg(value));
        }
        if (option->kind == OptionKind::ExistingFile && !QFileInfo(value).isFile())
            note(QStringLiteral("%1: no such file: %2").arg(word, value));
        // A repeatable option keeps its last value here and the whole series in repeated.
        out.options.insert(word, value);
        if (option->repeatable) out.repeated[word] << value;
    }
    if (wrong) return *wrong;
    // Presence is what counts, so a required option given with an empty value passes.
    for (const OptionSpec& o : options)
        if (o.required && !out.has(QLatin1String(o.name)))
            return usage(QStringLiteral("missing %1").arg(QLatin1String(o.name)));
    if (out.positional.size() < positional.minimum)
        return usage(QStringLiteral("missing %1").arg(QLatin1String(positional.what)));
    // With a maximum of 1, the words A B C give "too many arguments: B C".
    if (positional.maximum >= 0 && out.positional.size() > positional.maximum)
        return usage(QStringLiteral("too many arguments: %1")
                         .arg(out.positional.mid(positional.maximum).join(QLatin1Char(' '))));
    return out;
}

} // namespace pv::cli
