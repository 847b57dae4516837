#pragma once
// Which actions of the attachments pane are enabled when an entry of list I or II is
// selected, left or double-clicked, and which entries are never opened: rules on the
// caption alone, so the window only applies them.

#include <QString>
#include <optional>

namespace pv::attachments {

// The actions these rules touch; an empty optional leaves the action as it is.
struct ActionStates {
    std::optional<bool> SavetoDisk;
    std::optional<bool> SaveToDiskA2;
    std::optional<bool> OpenWith;
    std::optional<bool> OpenWithA2;
    std::optional<bool> DecryptGpg;     // and its menu item
    std::optional<bool> SaveToDiskDGpg; // and its menu items

    bool operator==(const ActionStates&) const = default;
};

// The caption's extension: from its last dot (dot included), empty when there is none.
QString captionExtension(const QString& caption);

// The GnuPG actions apply: the caption contains "encrypted", or its extension contains
// "asc", "gpg" or "pgp" (case-insensitive).
bool isEncryptedCaption(const QString& caption);

ActionStates selectInListI(const QString& caption);
ActionStates selectInListII(const QString& caption);
// Leaving a list with the mouse while nothing is selected.
ActionStates leaveListI();
ActionStates leaveListII();

enum class DoubleClickAction { DecryptGpgA1, OpenWithA1 };
DoubleClickAction doubleClickInListI(const QString& caption);

// OpenWithA1 / OpenWithA2 refuse these captions with "このファイルは起動できる規定のプログラムが
// ありません": the PGP/MIME version part and encrypted data (list II also ".ASC").
bool refusedForOpenListI(const QString& caption);
bool refusedForOpenListII(const QString& caption);

// SavetoDisk on list I of an Outlook message refuses ".asc" ("ascファイルは未対応です").
bool refusedForSaveOutlook(const QString& caption);

// GnuPG: list II entries that can be decrypted and saved (".ASC", ".GPG", ".PGP").
bool isEncryptedListIIEntry(const QString& caption);

// Texts of the pane.
inline const QString kAscNotSupported = QStringLiteral("ascファイルは未対応です");
inline const QString kNoFileToProcess = QStringLiteral("処理ファイルはありません）");
inline const QString kSaveDataMissing =
    QStringLiteral("Save Data がみつかりません\r\nプログラムの修正が必要です");
inline const QString kFolderLeftBehind = QStringLiteral("フォルダーが残されています");
inline const QString kVersionPartName = QStringLiteral("PGP_MIME version identification.dat");
inline const QString kSaveDialogFilterAfterA2 =
    QStringLiteral("Mail Box ファイル(*.mbox)|*.mbox|Inport用 テキストファイル(*.txt)|*.txt|"
                   "リッチテキスト ファイル(*.rtf)|*.rtf");

} // namespace pv::attachments
