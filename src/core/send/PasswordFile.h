#pragma once
// The SMTP password file "$SMTPPass_Code". Written as a versioned AES-256-GCM blob whose
// 32-byte key is random and kept in the user's Secret Service; the older salted layout
// (key from the salt, AES-256 CBC with a stolen last block) is read, never written.
// A locked or missing keyring is an error for the caller to show; nothing falls back to a
// weaker store.

#include "core/base/Result.h"

#include <QByteArray>
#include <QString>

namespace pv::send {

inline const QString kPasswordFileName = QStringLiteral("$SMTPPass_Code");

// The pair under which the file's key is kept: one key per password file path.
inline const QString kPasswordKeyService = QStringLiteral("Postvault SMTP password file");

// Encrypts password into the file (created or replaced atomically, mode 600).
Result<void> storePasswordFile(const QString& path, const QString& password);

// The password in the file: empty for a missing or empty file. The protected form needs the
// key from the Secret Service (its errors pass through); the older layout needs nothing.
Result<QString> readPasswordFile(const QString& path);

// The settings switch copies settings files to another folder: the key of a password file
// is filed under the copy's path too (nothing to do for other files, or a file without a
// key). Empty: done; else the error for the user.
QString copyFileKey(const QString& fromFile, const QString& toFile);
// Removes the key filed under a password file's path (once that file is gone).
void dropFileKey(const QString& file);

// The two layouts by themselves, for tests and for reading blobs already in memory.
Result<QByteArray> sealPassword(const QString& password, const QByteArray& key);
Result<QString> openSealedPassword(const QByteArray& blob, const QByteArray& key);
bool isSealedBlob(const QByteArray& blob);
Result<QString> readLegacyPassword(const QByteArray& blob);

} // namespace pv::send
