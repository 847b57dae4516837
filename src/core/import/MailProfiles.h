#pragma once
// Starting points for a bulk import: the mail folders of the Thunderbird profiles of a
// home folder (~/.thunderbird/<profile>/Mail/<account> and ImapMail/<account>).

#include <QString>
#include <QStringList>

namespace pv::import {

// Folders that exist, sorted; empty when there is no Thunderbird profile.
QStringList thunderbirdMailFolders(const QString& homeFolder);

} // namespace pv::import
