#pragma once
// Starting another copy of the program with nothing of this one: every descriptor this
// process holds (the database file among them) is closed in the new process, so it opens
// the database on its own.

#include <QString>
#include <QStringList>

namespace pv::shell {

// Marks every open descriptor above 2 close-on-exec. The process keeps using them; only
// programs it starts from now on do not inherit them.
void closeDescriptorsOnExec();

// closeDescriptorsOnExec(), then starts program detached. The new process id, or -1 when
// it could not be started.
qint64 startCleanCopy(const QString& program, const QStringList& arguments = {});

} // namespace pv::shell
