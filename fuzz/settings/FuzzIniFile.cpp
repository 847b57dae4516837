// Fuzz target for the settings file parser: any bytes must parse, read back, take writes
// and serialise without faults, and the serialised form must say what was written.
#include "core/settings/IniFile.h"
#include "core/settings/Settings.h"

#include <cstdlib>

using namespace pv::settings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    IniFile ini = IniFile::fromBytes(bytes);

    // Untouched, the file comes back byte for byte.
    if (ini.toBytes() != bytes) std::abort();

    // A quarter of the inputs also go through every key the program reads and writes (the
    // full settings round trip is slow under the sanitizers; the parser is the main target).
    if (size % 4 != 0) {
        const QString probe = QStringLiteral("probe 値");
        ini.writeString(u"Condition", u"FuzzProbe", probe);
        if (IniFile::fromBytes(ini.toBytes()).value(u"Condition", u"FuzzProbe") != probe)
            std::abort();
        return 0;
    }
    Settings settings;
    settings.load(ini, QString(), {}, WindowRect{0, 0, 1920, 1080});
    for (int row = 0; row < settings.parameters.rowCount(); ++row)
        if (settings.parameters.valueAt(row).size() > kMaxIniValueLength) std::abort();

    // Write everything back and read the written values again.
    settings.save(ini);
    const QString probe = QStringLiteral("probe 値");
    ini.writeString(u"Condition", u"FuzzProbe", probe);
    const IniFile again = IniFile::fromBytes(ini.toBytes());
    if (again.value(u"Condition", u"FuzzProbe") != probe) std::abort();
    if (again.readInteger(u"Window", u"Panel1Height", -1) != settings.panel1Height) std::abort();
    return 0;
}
