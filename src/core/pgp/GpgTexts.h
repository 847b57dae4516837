#pragma once
// The fixed texts of the GnuPG flows, shown to the user as they stand.

#include <QString>

namespace pv::pgp {

inline const QString kGpgPathMissing = QStringLiteral("GPG.exeのパス設定をしてください");
inline const QString kGpg2PathMissing = QStringLiteral("GPG2.exeのパス設定をしてください");
inline const QString kWaitText =
    QStringLiteral("［GnuPGP]復号処理エージェント起動中です -- "
                   "お待ちください（起動に長時間がかかる場合があります）");
inline const QString kWaitTextAscii =
    QStringLiteral("［GnuPGP]復号処理エージェント起動中です -- "
                   "お待ちください(起動に長時間がかかる場合があります)");
inline const QString kDecryptDone = QStringLiteral("復号完了");
inline const QString kGpgNotWorking =
    QStringLiteral("GPG(Kleopatra) が機能していません\r\n"
                   "パスキー入力画面が表示しないときはKleopatraを起動して再度実行してください");
inline const QString kNotGpgData = QStringLiteral("このデータはGPG暗号化データではありません");
inline const QString kNotEncryptedFile = QStringLiteral("暗号化ファイルではありません");
inline const QString kAlreadyDecrypted = QStringLiteral("復号済みです");
inline const QString kUntitledAttachment = QStringLiteral("無題の添付ファイル");
inline const QString kCommandError = QStringLiteral("ERROR");
inline const QString kArmorLine = QStringLiteral("-----BEGIN PGP MESSAGE-----");
// Texts of this build: a failed run (gpg's own error output follows), a second run refused.
inline const QString kDecryptFailed = QStringLiteral("復号できませんでした");
inline const QString kGpgBusy = QStringLiteral("GnuPGの復号処理が実行中です");

// The message of a missing or wrong gpg path, with where to set it and gpg found on PATH
// offered as a hint.
QString gpgPathMessage(const QString& base);

} // namespace pv::pgp
