#pragma once
// Where one open or drop puts its working copies in WorkFolder: under the item's own name
// reduced to a plain file name, so no name can reach outside the folder. A name met a
// second time in the same operation goes into a numbered subfolder ("same1", "same2", ...)
// under the same name, so no copy replaces another of the same operation.

#include <QSet>
#include <QString>

namespace pv::intake {

class WorkCopyNames {
public:
    explicit WorkCopyNames(QString workFolder) : m_workFolder(std::move(workFolder)) {}

    // The path for the next item called name; creates the folder it lies in. Empty when
    // there is no working folder or the folder cannot be made.
    QString pathFor(const QString& name);

    const QString& workFolder() const { return m_workFolder; }

private:
    QString m_workFolder;
    QSet<QString> m_used; // folded (lower-case) plain names of this operation, per folder
};

} // namespace pv::intake
