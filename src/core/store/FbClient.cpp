#include "core/store/FbClient.h"

#include "core/store/EngineErrors.h"

#include <QDir>
#include <QFileInfo>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::store::fb {

namespace {

std::once_flag g_envOnce;
QString g_lockFolder;

bool usableOwnFolder(const QString& path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0) {
        if (::mkdir(native.constData(), 0700) != 0) return false;
        if (::lstat(native.constData(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The engine keeps its lock tables in FIREBIRD_LOCK (default /tmp/firebird, which the first
// user to touch it owns). A folder of our own lets any user open an embedded database.
void prepareEnvironment() {
    // The engine converts database file names to the locale's character set; under the plain
    // C locale (cron, CI, a bare session) a path with Japanese folder names cannot be opened.
    // File names are UTF-8 here, as Qt treats them, so the character type follows.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    const QByteArray preset = qgetenv("FIREBIRD_LOCK");
    if (!preset.isEmpty()) {
        g_lockFolder = QFile::decodeName(preset);
        return;
    }
    QStringList candidates;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        candidates << QFile::decodeName(runtime) + QStringLiteral("/postvault-firebird");
    candidates << QDir::tempPath() + QStringLiteral("/postvault-firebird-%1").arg(::getuid());
    for (const QString& c : candidates) {
        if (usableOwnFolder(c)) {
            g_lockFolder = c;
            qputenv("FIREBIRD_LOCK", QFile::encodeName(c));
            return;
        }
    }
}

} // namespace

Firebird::IMaster* master() {
    std::call_once(g_envOnce, prepareEnvironment);
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util() {
    return master()->getUtilInterface();
}

QString lockFolder() {
    master();
    return g_lockFolder;
}

Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status() {
    m_status->dispose();
}

bool Status::failed() const {
    return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

QString Status::text() {
    char buffer[4096];
    const unsigned n = util()->formatStatus(buffer, sizeof buffer, &m_wrapper);
    return QString::fromUtf8(buffer, int(qstrnlen(buffer, qMin<unsigned>(n, sizeof buffer))))
        .trimmed();
}

Error Status::error(const QString& context) {
    const QString t = text();
    // A server gone or out of reach is said so in the user's words (EngineErrors.h).
    const QString shown = engineErrorText(t);
    return makeError(ErrorCode::Database,
                     context.isEmpty() ? shown : context + QStringLiteral(": ") + shown, t);
}

void Status::reset() {
    m_wrapper.init();
}

} // namespace pv::store::fb
