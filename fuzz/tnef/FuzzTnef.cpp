// libFuzzer target: TTnefAttachmentParser::Parse over arbitrary bytes into a scratch folder.
// Decoder errors are expected; crashes, leaks, undefined behaviour and files outside the
// destination folder are not. Build with the asan preset (PV_BUILD_FUZZ=ON), then e.g.
//   fuzz_tnef CORPUS_DIR -jobs=4 -workers=4 -max_total_time=170 -max_len=20000
#include "core/tnef/Streams.h"
#include "core/tnef/TnefAttachmentParser.h"
#include "core/tnef/TnefError.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

void emptyFolder(const QString& path) {
    QDir dir(path);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = scratch().path() + QStringLiteral("/out");
    QDir().mkpath(folder);
    pv::tnef::MemoryInputStream in(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        pv::tnef::TTnefAttachmentParser().Parse(in, folder + QLatin1Char('/'));
    } catch (const pv::tnef::ETnefError&) {
    }
    // Nothing may appear outside the destination folder.
    const QStringList outside =
        QDir(scratch().path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (outside != QStringList{QStringLiteral("out")}) std::abort();
    emptyFolder(folder);
    return 0;
}
