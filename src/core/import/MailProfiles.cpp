/*
 * Goes from .thunderbird through each profile to its account folders, those under Mail before
 * those under ImapMail. QDir lists a missing folder as empty, so a missing profile or mail folder
 * adds nothing and needs no check.
 */
#include "core/import/MailProfiles.h"

#include <QDir>

namespace pv::import {

QStringList thunderbirdMailFolders(const QString& homeFolder) {
    QStringList out;
    const QDir root(QDir(homeFolder).filePath(QStringLiteral(".thunderbird")));
    for (const QString& profile : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir p(root.filePath(profile));
        for (const char* kind : {"Mail", "ImapMail"}) {
            const QDir mail(p.filePath(QLatin1String(kind)));
            for (const QString& account :
                 mail.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                out << mail.filePath(account);
        }
    }
    return out;
}

} // namespace pv::import
