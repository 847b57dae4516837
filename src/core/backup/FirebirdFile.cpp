/*
 * Decides from the first 20 bytes of a file whether it is a Firebird database, which tells
 * copyPlannedEntry to use copyDatabase.
 */
#include "core/backup/FirebirdFile.h"

#include <QFile>

namespace pv::backup {

namespace {
constexpr int kHeaderPageType = 1;
constexpr quint16 kFirebirdOdsFlag = 0x8000;

quint16 readLe16(const char* p) {
    return quint16(quint8(p[0])) | quint16(quint16(quint8(p[1])) << 8);
}
} // namespace

bool isFirebirdDatabaseFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(20);
    if (head.size() < 20 || quint8(head[0]) != kHeaderPageType) return false;
    const quint16 pageSize = readLe16(head.constData() + 16);
    const quint16 ods = readLe16(head.constData() + 18);
    // A power of two shares no bit with its predecessor: 8192 & 8191 is 0, while 6144 & 6143 is
    // 4096.
    const bool powerOfTwo =
        pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
    const int major = ods & ~kFirebirdOdsFlag;
    return powerOfTwo && (ods & kFirebirdOdsFlag) && major >= 10 && major <= 20;
}

} // namespace pv::backup
