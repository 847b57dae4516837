/*
 * Settles the code page once, at construction, with 0 for an unsupported number, so decode needs
 * no check.
 */
#include "core/tnef/TnefEncoding.h"

#include "core/base/TextCodec.h"

namespace pv::tnef {

TTnefEncoding::TTnefEncoding(int codePage)
    : m_codePage(codePage != 0 && pv::base::isCodePageSupported(codePage) ? codePage : 0) {}

QString TTnefEncoding::decode(QByteArrayView bytes) const {
    return pv::base::decodeCodePage(bytes, m_codePage);
}

} // namespace pv::tnef
