#pragma once
// Loaders for one MAPI property value each, constructed on a TTnefPropertyReader standing on
// a property (just after NextProperty); Load reads the first value only.

#include "core/tnef/Streams.h"

#include <QString>
#include <QUuid>

namespace pv::tnef {

class TTnefPropertyReader;

class TTnefProperty {
public:
    explicit TTnefProperty(TTnefPropertyReader& APropertyReader)
        : FPropertyReader(APropertyReader) {}
    virtual ~TTnefProperty() = default;
    TTnefProperty(const TTnefProperty&) = delete;
    TTnefProperty& operator=(const TTnefProperty&) = delete;
    virtual void Load() = 0;
    TTnefPropertyReader& PropertyReader() const { return FPropertyReader; }

protected:
    TTnefPropertyReader& FPropertyReader;
};

class TAttachStringProperty : public TTnefProperty {
public:
    using TTnefProperty::TTnefProperty;
    void Load() override;
    const QString& Value() const { return FValue; }

private:
    QString FValue;
};

// Copies the value exactly as stored, padding included.
class TAttachStreamProperty : public TTnefProperty {
public:
    TAttachStreamProperty(TTnefPropertyReader& APropertyReader, OutputStream& AContent)
        : TTnefProperty(APropertyReader), FContent(AContent) {}
    void Load() override;
    OutputStream& Content() const { return FContent; }

protected:
    OutputStream& FContent;
};

// Compressed RTF, written still compressed.
class TMapiRtfCompressedProperty : public TAttachStreamProperty {
public:
    using TAttachStreamProperty::TAttachStreamProperty;
};

// Attachment data: a 16-byte interface GUID, then the content. A value shorter than the GUID
// is "Invalid property value".
class TAttachDataProperty : public TTnefProperty {
public:
    TAttachDataProperty(TTnefPropertyReader& APropertyReader, OutputStream& AContent)
        : TTnefProperty(APropertyReader), FContent(AContent) {}
    void Load() override;
    const QUuid& Guid() const { return FGuid; }
    OutputStream& Content() const { return FContent; }

private:
    QUuid FGuid;
    OutputStream& FContent;
};

} // namespace pv::tnef
