#pragma once
// The one option parser of the postvault-cli commands. A command names its options (text,
// whole number, existing file, flag; required or not) and how many positional words it takes;
// anything else is a usage error: an unknown option, an option without its value or given
// twice, a non-number where a number is wanted, a file option naming no file, too few or too
// many positional words. "--" ends the options. "--name=VALUE" is the same as "--name VALUE".
// "--help" or "-h" in an option's place asks for the command's help instead (see kHelpRequest).

#include "core/base/Result.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <initializer_list>
#include <vector>

namespace pv::cli {

enum class OptionKind {
    Text,         // "--name VALUE"
    Number,       // "--name N", a whole number not below the option's minimum
    ExistingFile, // "--name PATH" naming a file that exists
    Flag,         // "--name" alone
};

struct OptionSpec {
    const char* name; // with its dashes: "--db"
    OptionKind kind = OptionKind::Text;
    bool required = false;
    qint64 minimum = 0;      // Number only
    bool repeatable = false; // may be given more than once; every value is kept in order
};

struct PositionalSpec {
    int minimum = 0;
    int maximum = 0;           // -1: any number
    const char* what = "FILE"; // named in "missing FILE"
};

struct CliArguments {
    QHash<QString, QString> options; // "--db" -> value; a flag maps to an empty value
    QStringList positional;
    QHash<QString, QStringList> repeated; // every value of a repeatable option, in order

    bool has(const QString& name) const { return options.contains(name); }
    QString value(const QString& name) const { return options.value(name); }
    QStringList values(const QString& name) const { return repeated.value(name); }
    qint64 number(const QString& name, qint64 fallback) const {
        return has(name) ? value(name).toLongLong() : fallback;
    }
};

// The usage error's text when "--help" or "-h" stood in an option's place; reportUsage then
// prints the command's help on standard output and the command ends with ExitOk. It wins over
// every other usage error of the same line.
inline const QString kHelpRequest = QStringLiteral("--help");

// A usage error (ErrorCode::Usage) says what does not fit, in one line.
Result<CliArguments> parseCommandLine(const QStringList& args,
                                      std::initializer_list<OptionSpec> options,
                                      PositionalSpec positional);
// The same with a list made of shared parts (databaseOptions(), formatOption(), ...).
Result<CliArguments> parseCommandLine(const QStringList& args,
                                      const std::vector<OptionSpec>& options,
                                      PositionalSpec positional);

} // namespace pv::cli
