#pragma once
// The system's services file and the database server's network service "gds_db" on
// 3050/tcp: whether it is registered, and its registration by appending one line. The path
// is a parameter so tests never touch the real file.

#include <QByteArray>
#include <QString>

namespace pv::dbsettings {

// The line the registration appends (77 characters).
inline const QByteArray kServicesLine = QByteArray("gds_db") + QByteArray(11, ' ') +
                                        QByteArray("3050/tcp") + QByteArray(27, ' ') +
                                        QByteArray("#Borland InterBase Server");

inline const QString kServiceRegistered = QStringLiteral("gds_db(3050) 登録されています");
inline const QString kServiceClickToRegister = QStringLiteral("登録ボタンをクリックしてください");
inline const QString kServiceRegisteredNow = QStringLiteral("gds_db(3050) 登録済み");
inline const QString kServicesNeedAdmin =
    QStringLiteral("この操作はプログラムを管理モードで起動後実行してください");

// /etc/services, or the file named by POSTVAULT_SERVICES_FILE (tests, other systems).
QString defaultServicesPath();

// True for an active entry (not in a comment) of 3050/tcp whose name or one of whose
// aliases is gds_db (letter case ignored): Debian's "gds-db 3050/tcp gds_db" counts.
bool registersGdsDb(const QByteArray& line);

enum class ServicesState { Missing, Registered, NotRegistered };
ServicesState checkServices(const QString& path);

enum class RegisterOutcome { Missing, AlreadyRegistered, Registered, NotWritable };
// Appends kServicesLine on a line of its own (a file without a final line end gets one
// first; the file's own line end, LF or CR LF, is used). Reads the file again afterwards.
RegisterOutcome RegisterServerService(const QString& path);

} // namespace pv::dbsettings
