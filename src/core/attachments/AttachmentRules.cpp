#include "core/attachments/AttachmentRules.h"

namespace pv::attachments {

namespace {

bool has(const QString& text, const char* word) {
    return text.contains(QLatin1String(word), Qt::CaseInsensitive);
}

} // namespace

QString captionExtension(const QString& caption) {
    const qsizetype dot = caption.lastIndexOf(QLatin1Char('.'));
    const qsizetype sep =
        std::max(caption.lastIndexOf(QLatin1Char('/')), caption.lastIndexOf(QLatin1Char('\\')));
    // A dot before the last separator belongs to a folder: "a.b/c" has its dot at 1 and the slash
    // at 3, so the extension is empty.
    if (dot < 0 || dot < sep) return QString();
    return caption.mid(dot);
}

bool isEncryptedCaption(const QString& caption) {
    const QString ext = captionExtension(caption);
    return has(caption, "encrypted") || has(ext, "asc") || has(ext, "gpg") || has(ext, "pgp");
}

ActionStates selectInListI(const QString& caption) {
    const QString ext = captionExtension(caption);
    ActionStates s;
    s.SavetoDisk = true;
    if (has(caption, "encrypted") || has(ext, "asc")) {
        // Within this branch only an asc extension leaves opening possible; "encrypted.txt" can be
        // decrypted or saved, not opened.
        s.OpenWith = has(ext, "asc");
        s.DecryptGpg = true;
        s.SaveToDiskDGpg = true;
    } else if (has(ext, "gpg") || has(ext, "pgp")) {
        s.OpenWith = false;
        s.DecryptGpg = true;
        s.SaveToDiskDGpg = true;
    } else {
        // A substring test again, so ".data" also switches opening off.
        s.OpenWith = !has(ext, "dat");
        s.DecryptGpg = false;
        s.SaveToDiskDGpg = false;
    }
    return s;
}

// The GnuPG actions are left unset, so selecting an entry here does not change them.
ActionStates selectInListII(const QString& caption) {
    const QString ext = captionExtension(caption).toUpper();
    ActionStates s;
    s.SavetoDisk = true;
    s.SaveToDiskA2 = true;
    const bool open = !(ext == QLatin1String(".ASC") || ext == QLatin1String(".DAT") ||
                        ext == QLatin1String(".GPG") || ext == QLatin1String(".PGP"));
    s.OpenWith = open;
    s.OpenWithA2 = open;
    return s;
}

ActionStates leaveListI() {
    ActionStates s;
    // Set to false rather than left empty, as an empty optional would keep the earlier state.
    s.SavetoDisk = false;
    s.OpenWith = false;
    s.DecryptGpg = false;
    s.SaveToDiskDGpg = false;
    return s;
}

ActionStates leaveListII() {
    ActionStates s;
    s.SavetoDisk = false;
    s.SaveToDiskA2 = false;
    s.OpenWith = false;
    s.OpenWithA2 = false;
    return s;
}

DoubleClickAction doubleClickInListI(const QString& caption) {
    return isEncryptedCaption(caption) ? DoubleClickAction::DecryptGpgA1
                                       : DoubleClickAction::OpenWithA1;
}

bool refusedForOpenListI(const QString& caption) {
    const QString ext = captionExtension(caption).toUpper();
    // The version part is tested by its full name, since its extension .dat alone is not refused.
    return caption.compare(kVersionPartName, Qt::CaseInsensitive) == 0 ||
           ext == QLatin1String(".PGP") || ext == QLatin1String(".GPG");
}

bool refusedForOpenListII(const QString& caption) {
    return refusedForOpenListI(caption) ||
           captionExtension(caption).toUpper() == QLatin1String(".ASC");
}

bool refusedForSaveOutlook(const QString& caption) {
    return captionExtension(caption).toLower() == QLatin1String(".asc");
}

// Unlike in isEncryptedCaption, the word "encrypted" in the name is not enough: "encrypted.txt"
// gives false.
bool isEncryptedListIIEntry(const QString& caption) {
    const QString ext = captionExtension(caption).toUpper();
    return ext == QLatin1String(".ASC") || ext == QLatin1String(".GPG") ||
           ext == QLatin1String(".PGP");
}

} // namespace pv::attachments
