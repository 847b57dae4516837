// Any bytes as compressed RTF, and as RTF text to read as plain text and as HTML.
#include "core/rtf/CompressedRtf.h"
#include "core/rtf/RtfText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    pv::Result<QByteArray> rtf = pv::rtf::decompressRtf(bytes);
    const QByteArrayView text = rtf ? QByteArrayView(*rtf) : bytes;
    (void)pv::rtf::isHtmlEncapsulated(text);
    (void)pv::rtf::textFromRtf(text);
    (void)pv::rtf::htmlFromRtf(text);
    return 0;
}
