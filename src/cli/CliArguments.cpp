#include "cli/CliArguments.h"

#include "core/store/ConnectionRules.h"

namespace pv::cli {

CliArguments parseArguments(const QStringList& args,
                            std::initializer_list<const char*> valueOptions) {
    CliArguments out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool isOption = false;
        for (const char* name : valueOptions)
            isOption = isOption || a == QLatin1String(name);
        if (isOption && i + 1 < args.size())
            out.options.insert(a, args[++i]);
        else if (a.startsWith(QLatin1String("--")))
            out.unknown << a;
        else
            out.positional << a;
    }
    return out;
}

store::ConnectionParams cliConnectionParams(const QString& host, const QString& path,
                                            const QString& user) {
    return store::connectionParamsFor(store::ApplyConnectionSettings(host, path), user,
                                      std::make_shared<store::EnvironmentPasswordSource>());
}

} // namespace pv::cli
