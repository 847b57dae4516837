#include "core/shell/InstanceGuard.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::shell {

namespace {

// A folder that only this user can have made and can use: a real folder (not a link),
// owned by us, with no rights for group or others.
bool privateFolder(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QString channelFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateFolder(runtime)) return QFile::decodeName(runtime);
    // No runtime folder: one of our own in the temporary folder. Another user may have made
    // a folder of that name first; it is then not ours and not used.
    const QByteArray own =
        QFile::encodeName(QDir::tempPath()) + "/postvault-" + QByteArray::number(::geteuid());
    if ((::mkdir(own.constData(), 0700) == 0 || errno == EEXIST) && privateFolder(own))
        return QFile::decodeName(own);
    // Taken by someone else: a folder in our own home instead.
    const QByteArray home = QFile::encodeName(QDir::homePath()) + "/.cache";
    ::mkdir(home.constData(), 0700);
    const QByteArray inHome = home + "/postvault-instance";
    if ((::mkdir(inHome.constData(), 0700) == 0 || errno == EEXIST) && privateFolder(inHome))
        return QFile::decodeName(inHome);
    return QString();
}

} // namespace

QString instanceTokenName(const QString& executableFileName) {
    const QString folder = channelFolder();
    if (folder.isEmpty()) return QString();
    return folder + QLatin1Char('/') + executableFileName + QStringLiteral(".instance");
}

InstanceGuard::InstanceGuard(QString tokenName, QObject* parent)
    : QObject(parent), m_name(std::move(tokenName)) {}

InstanceGuard::~InstanceGuard() {
    remove();
}

bool InstanceGuard::otherRunning() const {
    if (m_name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    const bool up = socket.waitForConnected(1000);
    socket.abort();
    return up;
}

bool InstanceGuard::request(const QByteArray& verb, const QString& argument, int timeoutMs) const {
    if (m_name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray line = verb + '\t' + argument.toUtf8() + '\n';
    line.replace('\r', ' ');
    socket.write(line);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    }
    return socket.readLine().trimmed() == "1";
}

bool InstanceGuard::askToRaise(const QString& title, int timeoutMs) const {
    return request("raise", title, timeoutMs);
}

bool InstanceGuard::askToOpen(const QString& path, int timeoutMs) const {
    QString oneLine = path;
    if (oneLine.contains(QLatin1Char('\n'))) return false; // cannot travel on one line
    return request("open", oneLine, timeoutMs);
}

bool InstanceGuard::add() {
    if (m_server && m_server->isListening()) return true;
    if (m_name.isEmpty()) return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::onNewConnection);
    }
    if (m_server->listen(m_name)) return true;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError && !otherRunning()) {
        QLocalServer::removeServer(m_name);
        return m_server->listen(m_name);
    }
    return false;
}

void InstanceGuard::remove() {
    if (m_server) m_server->close();
}

bool InstanceGuard::added() const {
    return m_server && m_server->isListening();
}

void InstanceGuard::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto serve = [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine(8192).trimmed();
            bool done = false;
            if (line.startsWith("raise\t") && m_raise)
                done = m_raise(QString::fromUtf8(line.mid(6)));
            else if (line.startsWith("open\t") && m_open)
                done = m_open(QString::fromUtf8(line.mid(5)));
            socket->write(done ? "1\n" : "0\n");
            socket->flush();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, serve);
        serve(); // the request may have arrived before the connection was taken
    }
}

} // namespace pv::shell
