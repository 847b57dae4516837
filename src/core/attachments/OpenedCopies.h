#pragma once
// The copies of attachments written for opening with another program: each in a fresh
// subfolder of its own under the working folder's "open" folder, so a name from the message
// keeps its plain form and never replaces another copy or the message's own working copy;
// all deleted together when the lists are cleared.

#include "core/base/Result.h"

#include <QString>
#include <QStringList>

namespace pv::attachments {

class OpenedCopies {
public:
    explicit OpenedCopies(QString workFolder);
    ~OpenedCopies();
    OpenedCopies(const OpenedCopies&) = delete;
    OpenedCopies& operator=(const OpenedCopies&) = delete;

    // A path for a new copy of caption (its plain name) in a new private subfolder.
    Result<QString> newCopyPath(const QString& caption);
    // The copies made since the last clear.
    const QStringList& copies() const { return m_copies; }
    // Deletes every copy made and its folder.
    void clear();

    QString folder() const;

private:
    QString m_workFolder;
    QStringList m_copies;
    int m_next = 1;
};

} // namespace pv::attachments
