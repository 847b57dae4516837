#include "cli/CommandsModule.h"

#include "core/shell/AppPaths.h"

#include <QFile>
#include <dlfcn.h>

namespace pv::cli {

const std::vector<Command>* loadCommandsModule(QString* error) {
    const QString path = shell::commandsModulePath();
    // Kept loaded until the process ends: the engine and GLib libraries it brings are not
    // made to be unloaded.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<CommandsModuleEntry>(::dlsym(handle, kCommandsModuleEntry));
    if (!entry) {
        if (error)
            *error = QStringLiteral("%1: no %2").arg(path, QLatin1String(kCommandsModuleEntry));
        return nullptr;
    }
    return entry();
}

} // namespace pv::cli
