#pragma once
// The 8-bit text encoding of a TNEF stream: a Windows code page number (0 = the system ANSI
// code page). A code page we cannot supply decodes as the system ANSI code page.

#include <QByteArrayView>
#include <QString>

namespace pv::tnef {

class TTnefEncoding {
public:
    explicit TTnefEncoding(int codePage);
    int CodePage() const { return m_codePage; }
    QString decode(QByteArrayView bytes) const;

private:
    int m_codePage;
};

} // namespace pv::tnef
