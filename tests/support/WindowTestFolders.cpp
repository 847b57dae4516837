/*
 * Prepares the folders and settings a window test starts from, stopping at the first step that
 * fails and keeping its reason for error().
 */
#include "WindowTestFolders.h"

#include "core/settings/IniFile.h"

#include <QDir>

namespace pvtest {

bool WindowTestFolders::setUp(const QString& iniName, const QStringList& extraFolders,
                              const QList<IniValue>& extraValues) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    QStringList folders{QStringLiteral("user"), QStringLiteral("src"), QStringLiteral("exe")};
    folders += extraFolders;
    for (const QString& folder : folders) {
        if (!QDir().mkpath(path(folder))) {
            m_error = QStringLiteral("cannot make ") + path(folder);
            return false;
        }
    }
    // These variables belong to the whole process and outlive this object, until the next setUp()
    // replaces them. The common folder is only named here: it exists just when extraFolders asks
    // for it.
    qputenv("POSTVAULT_USER_DATA_DIR", user().toUtf8());
    qputenv("POSTVAULT_COMMON_DATA_DIR", path(QStringLiteral("common")).toUtf8());
    qputenv("POSTVAULT_EXE_DIR", path(QStringLiteral("exe")).toUtf8());
    pv::settings::IniFile ini;
    ini.setPath(user() + QLatin1Char('/') + iniName);
    ini.writeString(QStringLiteral("MailDB"), QStringLiteral("Server"), QString());
    for (const IniValue& v : extraValues)
        ini.writeString(v.section, v.key, v.value);
    // Values set so far reach the disk only here, so this must come before the window is created.
    if (!ini.save().ok()) {
        m_error = QStringLiteral("cannot write ") + ini.path();
        return false;
    }
    return true;
}

} // namespace pvtest
