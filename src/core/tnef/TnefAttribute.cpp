/*
 * Each Load takes its value from the shared reader in stream order, and where the checksum is
 * validated, that comes after the last value read.
 */
#include "core/tnef/TnefAttribute.h"

#include "core/tnef/TnefPropertyReader.h"
#include "core/tnef/TnefReader.h"

namespace pv::tnef {

void TTnefVersionAttribute::Load() {
    FTnefVersion = FReader.ReadInt32();
    FReader.ValidateChecksum();
}

void TTnefOemCodePageAttribute::Load() {
    FOemCodePage = FReader.ReadInt32();
    FReader.ReadInt32(); // secondary code page, unused
    FReader.ValidateChecksum();
}

void TAttachTitleAttribute::Load() {
    FTitle = FReader.ReadString();
    FReader.ValidateChecksum();
}

void TAttachDataAttribute::Load() {
    FReader.ReadBytes(FContent, FReader.AttributeLength());
}

TPropertyListAttribute::TPropertyListAttribute(TTnefReader& AReader)
    : TTnefAttribute(AReader), FPropertyReader(std::make_unique<TTnefPropertyReader>(AReader)) {}

// Defined here because the unique_ptr's deleter needs the complete TTnefPropertyReader, which the
// header only forward-declares.
TPropertyListAttribute::~TPropertyListAttribute() = default;

} // namespace pv::tnef
