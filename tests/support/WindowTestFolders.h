#pragma once
// The data folders of one window test: a fresh temporary root whose user, common and exe
// folders the program is pointed at (POSTVAULT_* variables), with a settings file there that
// names an embedded database, so every test function starts from a first start of its own.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pvtest {

// One more value for the settings file: [section] key=value.
struct IniValue {
    QString section;
    QString key;
    QString value;
};

class WindowTestFolders {
public:
    WindowTestFolders() = default;
    WindowTestFolders(const WindowTestFolders&) = delete;
    WindowTestFolders& operator=(const WindowTestFolders&) = delete;

    // Makes user, src and exe (and the extra folders, relative to the root), points the
    // program at them and writes iniName into user with an empty MailDB Server (embedded)
    // and the extra values. False where a folder or the file cannot be made; see error().
    bool setUp(const QString& iniName, const QStringList& extraFolders = {},
               const QList<IniValue>& extraValues = {});
    QString error() const { return m_error; }

    // A path below the root.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString root() const { return m_dir.path(); }
    QString user() const { return path(QStringLiteral("user")); }
    QString src() const { return path(QStringLiteral("src")); }

private:
    QTemporaryDir m_dir;
    QString m_error;
};

} // namespace pvtest
