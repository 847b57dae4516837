#pragma once
// Compressed RTF, the LZ77 variant ("LZFu") and the stored form ("MELA") in which Outlook
// keeps RTF bodies (PidTagRtfCompressed) in .msg files and TNEF streams.

#include "core/base/Result.h"

#include <QByteArray>
#include <QByteArrayView>

namespace pv::rtf {

// Decompresses a compressed RTF value, checking its header sizes and CRC.
// Fails with a Japanese text when the data is truncated, of an unknown kind or damaged.
Result<QByteArray> decompressRtf(QByteArrayView compressed);

// The CRC-32 of compressed RTF (the standard table, initial value 0, no final inversion).
quint32 compressedRtfCrc(QByteArrayView data, quint32 crc = 0);

} // namespace pv::rtf
