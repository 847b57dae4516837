// The virtual-file descriptor of a drag comes from another program: any bytes must parse
// or be refused, and every name read must reduce to a plain name inside a folder.
#include "core/base/FileNames.h"
#include "core/intake/FileGroupDescriptor.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto entries = pv::intake::parseFileGroupDescriptorW(bytes);
    if (!entries) return 0;
    for (const auto& e : *entries) {
        const QString plain = pv::base::plainFileName(e.name);
        if (plain.isEmpty() || plain.contains(QLatin1Char('/')) ||
            plain.contains(QLatin1Char('\\')) || plain == QLatin1String(".."))
            std::abort();
    }
    return 0;
}
