#include "core/tnef/TnefProperty.h"

#include "core/tnef/TnefError.h"
#include "core/tnef/TnefPropertyReader.h"
#include "core/tnef/TnefReader.h"

namespace pv::tnef {

namespace {
constexpr qint64 kGuidSize = 16;
}

void TAttachStringProperty::Load() {
    FPropertyReader.NextValue();
    FValue = FPropertyReader.ReadStringValue();
}

void TAttachStreamProperty::Load() {
    FPropertyReader.NextValue();
    FPropertyReader.ReadBytes(FContent, FPropertyReader.ValueLength());
}

void TAttachDataProperty::Load() {
    FPropertyReader.NextValue();
    const TTnefPropertyTag* tag = FPropertyReader.PropertyTag();
    const qint64 stored = FPropertyReader.StoredValueLength();
    qint64 content = stored;
    // Binary data is the file itself; other kinds (an embedded object) open with the GUID of
    // the interface they are read through.
    if (!tag || tag->PropertyType() != TTnefPropertyType::ptBinary) {
        if (stored < kGuidSize) raise(msg::kInvalidPropertyValue);
        FGuid = guidFromBytes(FPropertyReader.ReadBytes(kGuidSize));
        content -= kGuidSize;
    }
    FPropertyReader.ReadBytes(FContent, content);
    // The zero padding after the data belongs to the stream, not to the file.
    FPropertyReader.Reader().SkipBytes(FPropertyReader.ValueLength() - stored);
}

} // namespace pv::tnef
