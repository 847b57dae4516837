#include "core/settings/DatabaseTarget.h"

namespace pv::settings {

bool isEmbeddedHost(const QString& host) {
    return host.isEmpty() || host.contains(QLatin1String("localhost"), Qt::CaseInsensitive);
}

DatabaseTarget readDatabaseTarget(const IniFile& ini, const QString& userDefault) {
    DatabaseTarget t;
    t.host = ini.readString(u"MailDB", u"Server", QStringLiteral("localhost"));
    t.path = ini.readString(u"MailDB", u"DBPath", QString());
    t.user = ini.readString(u"MailDB", u"User", userDefault);
    return t;
}

} // namespace pv::settings
