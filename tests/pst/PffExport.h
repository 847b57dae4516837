#pragma once
// pffexport (Debian's pff-tools) as the oracle of the .pst tests: its export of a file, read
// back as the folder of each item with its headers, body and attachment files.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace pvtest {

struct PffItem {
    QString folder; // the item's folder under the export's top: "Top of Personal Folders/Inbox"
    QString dir;    // the item's own export folder
    QString headerFile;
    QString header(const QString& label) const {
        QFile f(dir + QLatin1Char('/') + headerFile);
        if (!f.open(QIODevice::ReadOnly)) return {};
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(label + QLatin1Char(':')))
                return line.mid(label.size() + 1).trimmed();
        return {};
    }
    QDateTime time(const QString& label) const { // "Apr 29, 2007 22:27:33.593000000 UTC"
        QString t = header(label);
        t = t.left(t.indexOf(QLatin1Char('.')));
        QDateTime d = QLocale::c().toDateTime(t, QStringLiteral("MMM dd, yyyy HH:mm:ss"));
        d.setTimeZone(QTimeZone(0));
        return d;
    }
    // Files of the Attachments folder, in the order of their number prefix.
    QStringList attachmentFiles() const {
        QDir a(dir + QStringLiteral("/Attachments"));
        QStringList out;
        for (const QString& n : a.entryList(QDir::Files, QDir::Name))
            out << a.filePath(n);
        return out;
    }
};

inline QString pffexportProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("pffexport"));
}

// Exports pst into out (items only) and lists every item found, in folder order.
inline QList<PffItem> pffExport(const QString& pst, const QString& out) {
    QDir().mkpath(out);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(pffexportProgram(),
            {QStringLiteral("-m"), QStringLiteral("items"), QStringLiteral("-f"),
             QStringLiteral("all"), QStringLiteral("-t"), out + QStringLiteral("/x"), pst});
    p.waitForFinished(60000);
    QList<PffItem> items;
    const QString top = out + QStringLiteral("/x.export");
    QStringList todo{top};
    while (!todo.isEmpty()) {
        const QDir d(todo.takeFirst());
        for (const QFileInfo& f : d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            bool isItem = false;
            for (const char* h : {"OutlookHeaders.txt", "Appointment.txt", "Contact.txt",
                                  "DistributionList.txt", "Task.txt", "Note.txt"})
                if (QFile::exists(f.filePath() + QLatin1Char('/') + QLatin1String(h))) {
                    items.append({QDir(top).relativeFilePath(d.path()), f.filePath(),
                                  QString::fromLatin1(h)});
                    isItem = true;
                    break;
                }
            if (!isItem) todo << f.filePath();
        }
    }
    return items;
}

} // namespace pvtest
