#pragma once
// The corpora of the import tests: a Maildir from gen_corpus.py and the same messages as
// LF and CRLF mailboxes from make_mailboxes.py, built once per test in a temporary folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace pv::import::test {

inline bool runPython(const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    if (!p.waitForFinished(120000)) return false;
    if (out) *out = p.readAllStandardOutput();
    if (p.exitCode() != 0) ADD_FAILURE() << p.readAllStandardError().toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Writes dir/maildir (count messages) and dir/lf.mbox, dir/crlf.mbox with the expected
// messages; returns the number of messages in each mailbox, 0 when it cannot be built.
inline int buildCorpus(const QString& dir, int count) {
    if (!QFileInfo::exists(QStringLiteral(PV_GEN_CORPUS))) return 0;
    const QString maildir = QDir(dir).filePath(QStringLiteral("maildir"));
    if (!runPython({QStringLiteral(PV_GEN_CORPUS), maildir, QStringLiteral("--count"),
                    QString::number(count), QStringLiteral("--quiet")}))
        return 0;
    // The corpus's side files are no mail; the tests want a plain Maildir.
    QFile::remove(QDir(maildir).filePath(QStringLiteral("needles.json")));
    QFile::remove(QDir(maildir).filePath(QStringLiteral("manifest.tsv")));
    QByteArray out;
    if (!runPython({QStringLiteral(PV_MAKE_MAILBOXES), maildir, dir}, &out)) return 0;
    return out.trimmed().toInt();
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << path.toStdString();
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

} // namespace pv::import::test
