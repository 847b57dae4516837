/*
 * Encrypts the SMTP password into a file and decrypts it again, with the key held in the keyring,
 * apart from the file. Storing gets the key from keyFromSecretService, seals the password with
 * sealPassword and then replaces the file. Reading looks at the first bytes to choose between
 * openSealedPassword and readLegacyPassword. The keyring entry is tied to the absolute file path,
 * so a sealed file copied elsewhere needs copyFileKey before it can be read there, and dropFileKey
 * clears the entry of a path no longer used.
 */
#include "core/send/PasswordFile.h"

#include "core/base/TextCodec.h"
#include "core/secret/SecretStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>

namespace pv::send {
namespace {

// "PVSP", version 1, 12-byte nonce, ciphertext, 16-byte tag; the first five bytes are also
// the authenticated data, so a changed version is refused.
const QByteArray kMagic("PVSP", 4);
constexpr char kVersion = 1;
// With these sizes the nonce fills bytes 5 to 16, the ciphertext starts at byte 17 and the tag is
// the last 16 bytes. A password of 8 UTF-8 bytes gives a blob of 5 + 12 + 8 + 16 = 41 bytes.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;

// Lets the early returns below release the OpenSSL context without cleanup code of their own.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

Error cryptoError(const QString& what) {
    return Error(what, ErrorCode::Failed);
}

// Made absolute so that a relative and an absolute spelling of one path find the same key. The
// file need not exist yet, as when the first password is stored. Links are not resolved, so a path
// through a link has its own entry.
QString keyAccountFor(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

Result<QByteArray> keyFromSecretService(const QString& path, bool createWhenMissing) {
    auto found = secret::lookupSecret(kPasswordKeyService, keyAccountFor(path));
    // A failed lookup is not the same as a missing key: going on would create a new key over one
    // that an existing file still needs.
    if (!found) return found.errorValue();
    // An existing key is used again when a password is saved, so the old file stays readable if
    // the write fails. A value of another length counts as missing: replaced when creating is
    // allowed, otherwise reported as not found.
    if (found->has_value() && (*found)->size() == kKeySize) return **found;
    if (!createWhenMissing)
        return Error(
            QStringLiteral(
                "パスワードファイルの鍵がキーリングにありません。パスワードを保存し直してください"),
            ErrorCode::NotFound);
    QByteArray key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
        return cryptoError(QStringLiteral("乱数を作れませんでした"));
    // The key goes into the keyring before the caller gets it, so no file is sealed with a key
    // that could not be kept.
    auto stored = secret::storeSecret(kPasswordKeyService, keyAccountFor(path), key,
                                      QStringLiteral("Postvault SMTP パスワードの鍵"));
    if (!stored) return Error(stored.error(), ErrorCode::Failed);
    return key;
}

// One AES-256 block of the older layout, encrypted in ECB (the layout's own building block).
bool aesBlock(const unsigned char key[32], const unsigned char in[16], unsigned char out[16]) {
    Cipher ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    return ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           EVP_EncryptUpdate(ctx.get(), out, &len, in, 16) == 1 && len == 16;
}

// The inverse of aesBlock, for whole blocks. Padding must be off here: otherwise OpenSSL holds the
// last block back in the update call and the len == 16 test fails.
bool aesDecryptBlock(const unsigned char key[32], const unsigned char in[16],
                     unsigned char out[16]) {
    Cipher ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           EVP_DecryptUpdate(ctx.get(), out, &len, in, 16) == 1 && len == 16;
}

} // namespace

// The version byte is not checked here, so a blob with the magic but another version gets the
// version error of openSealedPassword instead of being decoded as the older layout.
bool isSealedBlob(const QByteArray& blob) {
    return blob.size() >= 5 && blob.startsWith(kMagic);
}

Result<QByteArray> sealPassword(const QString& password, const QByteArray& key) {
    if (key.size() != kKeySize) return cryptoError(QStringLiteral("鍵の長さが正しくありません"));
    const QByteArray plain = password.toUtf8();
    // A new random nonce for each call, because storePasswordFile keeps using the same key and GCM
    // must not see a nonce twice under one key.
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return cryptoError(QStringLiteral("乱数を作れませんでした"));
    const QByteArray header = kMagic + QByteArray(1, kVersion);
    Cipher ctx(EVP_CIPHER_CTX_new());
    QByteArray cipher(plain.size() + 16, '\0');
    QByteArray tag(kTagSize, '\0');
    int len = 0, total = 0;
    auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    // The order matters: cipher, nonce length, key and nonce, header, then password. The null
    // output buffer marks the header as authenticated data that is not encrypted.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(header.constData()),
                          int(header.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) != 1)
        return cryptoError(QStringLiteral("パスワードを暗号化できませんでした"));
    total = len;
    // The tag can be fetched only after the final call. GCM ciphertext is as long as its input, so
    // the truncate below removes the 16 spare bytes.
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + total,
                            &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return cryptoError(QStringLiteral("パスワードを暗号化できませんでした"));
    total += len;
    cipher.truncate(total);
    return header + nonce + cipher + tag;
}

Result<QString> openSealedPassword(const QByteArray& blob, const QByteArray& key) {
    // The shortest valid blob has 5 + 12 + 16 = 33 bytes and holds an empty password; anything
    // shorter would make the slices below overlap.
    if (!isSealedBlob(blob) || blob.size() < 5 + kNonceSize + kTagSize)
        return Error(QStringLiteral("パスワードファイルの形式が正しくありません"),
                     ErrorCode::BadInput);
    if (blob[4] != kVersion)
        return Error(QStringLiteral("このパスワードファイルの版には対応していません"),
                     ErrorCode::BadInput);
    if (key.size() != kKeySize) return cryptoError(QStringLiteral("鍵の長さが正しくありません"));
    const QByteArray header = blob.left(5);
    const QByteArray nonce = blob.mid(5, kNonceSize);
    const QByteArray tag = blob.right(kTagSize);
    const QByteArray cipher = blob.mid(5 + kNonceSize, blob.size() - 5 - kNonceSize - kTagSize);
    Cipher ctx(EVP_CIPHER_CTX_new());
    QByteArray plain(cipher.size() + 16, '\0');
    int len = 0, total = 0;
    auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    QByteArray tagCopy = tag;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(header.constData()),
                          int(header.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          int(cipher.size())) != 1)
        return cryptoError(QStringLiteral("パスワードを復号できませんでした"));
    total = len;
    // The tag must be set before the final call, which compares it. Until that call succeeds the
    // bytes in plain are unverified, so a mismatch returns an error and no text.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tagCopy.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total,
                            &len) != 1)
        return Error(QStringLiteral("パスワードファイルが壊れているか、鍵が合いません"),
                     ErrorCode::BadInput);
    total += len;
    plain.truncate(total);
    return QString::fromUtf8(plain);
}

// The first 8 bytes are the salt; their SHA-256 is the key, and an encrypted zero block starts the
// chain. A 28-byte blob leaves 20 bytes of data: one CBC block of 16 and a tail of 4.
Result<QString> readLegacyPassword(const QByteArray& blob) {
    if (blob.size() <= 8) return QString();
    unsigned char key[32];
    SHA256(reinterpret_cast<const unsigned char*>(blob.constData()), 8, key);
    const unsigned char zero[16] = {};
    unsigned char chain[16];
    if (!aesBlock(key, zero, chain))
        return cryptoError(QStringLiteral("パスワードを復号できませんでした"));
    const QByteArray data = blob.mid(8);
    QByteArray plain;
    qsizetype pos = 0;
    for (; pos + 16 <= data.size(); pos += 16) {
        unsigned char block[16];
        if (!aesDecryptBlock(key, reinterpret_cast<const unsigned char*>(data.constData() + pos),
                             block))
            return cryptoError(QStringLiteral("パスワードを復号できませんでした"));
        for (int i = 0; i < 16; ++i)
            block[i] ^= chain[i];
        // The chain takes the ciphertext block, not the decrypted one, as CBC requires.
        memcpy(chain, data.constData() + pos, 16);
        plain.append(reinterpret_cast<const char*>(block), 16);
    }
    if (pos < data.size()) {
        unsigned char pad[16];
        // The tail is XORed with the encrypted chain block, so its length needs no padding. With
        // only 5 bytes of data the loop above does not run, and the pad comes from the starting
        // chain.
        if (!aesBlock(key, chain, pad))
            return cryptoError(QStringLiteral("パスワードを復号できませんでした"));
        for (qsizetype i = pos; i < data.size(); ++i)
            plain.append(char(static_cast<unsigned char>(data[i]) ^ pad[i - pos]));
    }
    QString text = base::decodeAnsi(plain);
    // Only the first line is the password: "abc", CR LF, "x" gives "abc".
    const qsizetype br = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (br >= 0) text.truncate(br);
    return text;
}

Result<void> storePasswordFile(const QString& path, const QString& password) {
    auto key = keyFromSecretService(path, true);
    if (!key) return key.errorValue();
    auto blob = sealPassword(password, *key);
    if (!blob) return blob.errorValue();
    // Key and blob are ready before the file is touched. QSaveFile writes a temporary file and
    // renames it in commit, so a failure leaves the old password file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error(QStringLiteral("パスワードファイルを書けません: %1").arg(path), ErrorCode::Io,
                     file.errorString());
    // Set before the write, so the blob does not sit in a file with wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(*blob);
    if (!file.commit())
        return Error(QStringLiteral("パスワードファイルを書けません: %1").arg(path), ErrorCode::Io,
                     file.errorString());
    return {};
}

// The key is copied, not moved: the source path keeps its entry, and the same blob can be opened
// under both paths.
QString copyFileKey(const QString& fromFile, const QString& toFile) {
    if (QFileInfo(fromFile).fileName() != kPasswordFileName) return {};
    QFile file(fromFile);
    if (!file.open(QIODevice::ReadOnly) || !isSealedBlob(file.read(8))) return {}; // no key used
    auto key = secret::lookupSecret(kPasswordKeyService, keyAccountFor(fromFile));
    if (!key)
        return QStringLiteral(
                   "SMTP パスワードの鍵をキーリングから読めないため、設定を移せません: %1")
            .arg(key.error());
    if (!key->has_value()) return {}; // the password could not be read before either
    auto stored = secret::storeSecret(kPasswordKeyService, keyAccountFor(toFile), **key,
                                      QStringLiteral("Postvault SMTP パスワードの鍵"));
    if (!stored)
        return QStringLiteral(
                   "SMTP パスワードの鍵をキーリングに保存できないため、設定を移せません: %1")
            .arg(stored.error());
    return {};
}

void dropFileKey(const QString& file) {
    if (QFileInfo(file).fileName() != kPasswordFileName) return;
    (void)secret::clearSecret(kPasswordKeyService, keyAccountFor(file));
}

Result<QString> readPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return QString();
    if (!file.open(QIODevice::ReadOnly))
        return Error(QStringLiteral("パスワードファイルを読めません: %1").arg(path), ErrorCode::Io,
                     file.errorString());
    const QByteArray blob = file.readAll();
    if (blob.isEmpty()) return QString();
    if (isSealedBlob(blob)) {
        // No key is created on reading, since a new one could not open this blob.
        auto key = keyFromSecretService(path, false);
        if (!key) return key.errorValue();
        return openSealedPassword(blob, *key);
    }
    return readLegacyPassword(blob);
}

} // namespace pv::send
