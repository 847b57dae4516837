#pragma once
// One class per kind of TNEF attribute value, each constructed with the reader standing at the
// attribute's first value byte and filled by its virtual Load.

#include "core/tnef/Streams.h"

#include <QString>
#include <memory>

namespace pv::tnef {

class TTnefReader;
class TTnefPropertyReader;

class TTnefAttribute {
public:
    explicit TTnefAttribute(TTnefReader& AReader) : FReader(AReader) {}
    virtual ~TTnefAttribute() = default;
    TTnefAttribute(const TTnefAttribute&) = delete;
    TTnefAttribute& operator=(const TTnefAttribute&) = delete;
    virtual void Load() = 0;
    TTnefReader& Reader() const { return FReader; }

protected:
    TTnefReader& FReader;
};

class TTnefVersionAttribute : public TTnefAttribute {
public:
    using TTnefAttribute::TTnefAttribute;
    void Load() override;
    qint32 TnefVersion() const { return FTnefVersion; }

private:
    qint32 FTnefVersion = 0;
};

class TTnefOemCodePageAttribute : public TTnefAttribute {
public:
    using TTnefAttribute::TTnefAttribute;
    void Load() override;
    qint32 OemCodePage() const { return FOemCodePage; }

private:
    qint32 FOemCodePage = 0;
};

class TAttachTitleAttribute : public TTnefAttribute {
public:
    using TTnefAttribute::TTnefAttribute;
    void Load() override;
    const QString& Title() const { return FTitle; }

private:
    QString FTitle;
};

// Copies the whole value into Content; attachment data carries no checked checksum.
class TAttachDataAttribute : public TTnefAttribute {
public:
    TAttachDataAttribute(TTnefReader& AReader, OutputStream& AContent)
        : TTnefAttribute(AReader), FContent(AContent) {}
    void Load() override;
    OutputStream& Content() const { return FContent; }

private:
    OutputStream& FContent;
};

// An attribute holding a MAPI property list; the owner walks PropertyReader itself.
class TPropertyListAttribute : public TTnefAttribute {
public:
    explicit TPropertyListAttribute(TTnefReader& AReader);
    ~TPropertyListAttribute() override;
    void Load() override {}
    TTnefPropertyReader& PropertyReader() const { return *FPropertyReader; }

private:
    std::unique_ptr<TTnefPropertyReader> FPropertyReader;
};

class TAttachmentAttribute : public TPropertyListAttribute {
public:
    using TPropertyListAttribute::TPropertyListAttribute;
};

class TMapiPropertiesAttribute : public TPropertyListAttribute {
public:
    using TPropertyListAttribute::TPropertyListAttribute;
};

} // namespace pv::tnef
