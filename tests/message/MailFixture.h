#pragma once
// Writes small mail texts into a temporary folder for the reader tests.

#include <QFile>
#include <QTemporaryDir>

class MailFixture {
public:
    QString write(const QString& name, const QByteArray& text) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
