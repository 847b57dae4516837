#include "core/import/ImportSources.h"

#include "core/import/MboxReader.h"
#include "core/pst/PstFile.h"

#include <QDir>
#include <QFileInfo>

namespace pv::import {

namespace {

bool hasSuffix(const QString& name, const char* suffix) {
    return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

bool isMaildir(const QDir& dir) {
    return QFileInfo(dir.filePath(QStringLiteral("cur"))).isDir() ||
           QFileInfo(dir.filePath(QStringLiteral("new"))).isDir();
}

ImportSource skipped(const QFileInfo& info, QString reason, bool named) {
    ImportSource s;
    s.named = named;
    s.kind = SourceKind::Skipped;
    s.path = info.filePath();
    s.reason = std::move(reason);
    return s;
}

// One file; `named` when the user named it (then it is never passed over quietly).
void addFile(const QFileInfo& info, bool inMaildir, bool named, std::vector<ImportSource>& out) {
    const QString name = info.fileName();
    if (!named && (isIndexFile(name) || name.startsWith(QLatin1Char('.')))) return;
    ImportSource s;
    s.path = info.filePath();
    s.size = info.size();
    if (hasSuffix(name, ".msg")) {
        s.outlook = true;
    } else if (pst::isPstFileName(name)) {
        s.kind = SourceKind::Pst; // opened by the import: a file libpff refuses is named there
    } else if (hasSuffix(name, ".eml")) {
        // a saved message, even one that starts with an mbox separator line
    } else if (inMaildir) {
        s.maildir = true;
    } else if (looksLikeMbox(s.path)) {
        s.kind = SourceKind::Mbox;
    } else if (info.size() == 0 && !named) {
        return; // an empty mail folder of a mail program
    } else {
        out.push_back(skipped(info, kNotMail, named));
        return;
    }
    out.push_back(s);
}

void addFolder(const QString& path, std::vector<ImportSource>& out, int depth) {
    if (depth > 64) return; // a link loop; real trees are never this deep
    const QDir dir(path);
    if (isMaildir(dir)) {
        for (const char* sub : {"cur", "new"}) {
            const QDir messages(dir.filePath(QLatin1String(sub)));
            for (const QFileInfo& f :
                 messages.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                addFile(f, true, false, out);
        }
    }
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name)) {
        if (isMaildir(dir)) continue; // a Maildir's own files are its state, not mail
        addFile(f, false, false, out);
    }
    // Maildir++ keeps its subfolders as hidden folders (".Sent") inside the Maildir.
    const QDir::Filters folders =
        QDir::Dirs | QDir::NoDotAndDotDot | (isMaildir(dir) ? QDir::Hidden : QDir::Filters());
    for (const QFileInfo& d : dir.entryInfoList(folders, QDir::Name)) {
        const QString name = d.fileName();
        if (isMaildir(dir) && (name == QLatin1String("cur") || name == QLatin1String("new") ||
                               name == QLatin1String("tmp")))
            continue;
        addFolder(d.filePath(), out, depth + 1);
    }
}

} // namespace

bool isIndexFile(const QString& fileName) {
    static const char* const suffixes[] = {
        ".msf",   ".sqlite", ".sqlite-wal", ".sqlite-shm", ".json", ".dat",  ".idx",
        ".index", ".lock",   ".mozlz4",     ".js",         ".ini",  ".cache"};
    for (const char* s : suffixes)
        if (hasSuffix(fileName, s)) return true;
    static const char* const names[] = {
        "dovecot-uidlist",  "dovecot-keywords",    "maildirfolder",
        "courierimapuiddb", "courierimapkeywords", "subscriptions",
        "dovecot.index",    "dovecot.index.log",   "dovecot.index.cache"};
    for (const char* n : names)
        if (fileName == QLatin1String(n)) return true;
    return fileName.startsWith(QLatin1String("dovecot."));
}

std::vector<ImportSource> collectImportSources(const QStringList& paths) {
    std::vector<ImportSource> out;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            out.push_back(skipped(info, kNotFound, true));
        } else if (info.isDir()) {
            addFolder(info.filePath(), out, 0);
        } else {
            addFile(info,
                    info.dir().dirName() == QLatin1String("cur") ||
                        info.dir().dirName() == QLatin1String("new"),
                    true, out);
        }
    }
    return out;
}

} // namespace pv::import
