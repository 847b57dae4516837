// Fuzz target: any bytes as a mail file through the whole record and body reading.
#include "core/message/EmlReader.h"
#include "core/message/HeaderText.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One folder serves all inputs of the process, and each input overwrites the same file.
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = dir.filePath(QStringLiteral("fuzz.eml"));
    {
        // Opening for writing truncates, so no bytes of a longer earlier input remain. The block
        // closes the file, and so flushes it, before readEml opens it by path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(bytes);
    }
    pv::message::EmlReadOptions options;
    options.wantRawLines = true;
    options.mailAccounts = {QStringLiteral("x <a@b>")};
    auto r = pv::message::readEml(path, options);
    // Text parts are decoded too, as reading the record alone need not reach that code.
    for (const auto& part : r.reader->parts()) {
        if (part.isText()) (void)r.reader->partText(part);
    }
    (void)pv::message::decodeHeaderValue(bytes.left(4096));
    (void)pv::message::headerParameter(bytes.left(4096), "filename");
    return 0;
}
