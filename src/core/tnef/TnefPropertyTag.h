#pragma once
// The tag and, for named properties, the name of the MAPI property a TTnefPropertyReader
// stands on.

#include "core/tnef/TnefPropertyConsts.h"

#include <QByteArrayView>
#include <QString>
#include <QUuid>

namespace pv::tnef {

class TTnefPropertyTag {
public:
    TTnefPropertyTag(qint16 APropertyType, qint16 AId);
    TTnefPropertyId Id() const { return FId; }
    TTnefPropertyType PropertyType() const { return FPropertyType; }
    qint16 RawId() const { return FRawId; }
    // Identifiers 0x8000..0xFFFE name a property by GUID and name.
    bool IsNamed() const;
    bool IsMultiValued() const { return FMultiValued; }

private:
    TTnefPropertyId FId;
    TTnefPropertyType FPropertyType;
    qint16 FRawId;
    bool FMultiValued;
};

enum class TTnefNameIdKind { ikId, ikName };

class TTnefPropertyName {
public:
    TTnefPropertyName(TTnefNameIdKind AKind, const QString& AName, const QUuid& AGuid, qint32 AId)
        : FName(AKind == TTnefNameIdKind::ikName ? AName : QString()),
          FId(AKind == TTnefNameIdKind::ikId ? AId : 0), FKind(AKind), FGuid(AGuid) {}
    const QString& Name() const { return FName; }
    qint32 Id() const { return FId; }
    TTnefNameIdKind Kind() const { return FKind; }
    const QUuid& Guid() const { return FGuid; }

private:
    QString FName;
    qint32 FId;
    TTnefNameIdKind FKind;
    QUuid FGuid;
};

// A GUID stored as Data1, Data2, Data3 little-endian followed by the 8 bytes of Data4.
QUuid guidFromBytes(QByteArrayView bytes16);

} // namespace pv::tnef
