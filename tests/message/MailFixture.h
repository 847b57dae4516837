#pragma once
// Writes small mail texts into a temporary folder for the reader tests.

#include "TestFiles.h"

#include <QTemporaryDir>

class MailFixture {
public:
    QString write(const QString& name, const QByteArray& text) {
        return pvtest::writeFile(m_dir.filePath(name), text);
    }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
