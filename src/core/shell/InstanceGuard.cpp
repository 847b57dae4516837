#include "core/shell/InstanceGuard.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <pwd.h>
#include <unistd.h>

namespace pv::shell {

namespace {
QString userName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}
} // namespace

QString instanceTokenName(const QString& executableFileName) {
    return executableFileName + QLatin1Char('-') + userName();
}

InstanceGuard::InstanceGuard(QString tokenName, QObject* parent)
    : QObject(parent), m_name(std::move(tokenName)) {}

InstanceGuard::~InstanceGuard() {
    remove();
}

bool InstanceGuard::otherRunning() const {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    const bool up = socket.waitForConnected(1000);
    socket.abort();
    return up;
}

bool InstanceGuard::askToRaise(const QString& title, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write("raise\t" + title.toUtf8() + '\n');
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    }
    return socket.readLine().trimmed() == "1";
}

bool InstanceGuard::add() {
    if (m_server && m_server->isListening()) return true;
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
            const QByteArray line = socket->readLine(4096).trimmed();
            bool raised = false;
            if (line.startsWith("raise\t") && m_handler)
                raised = m_handler(QString::fromUtf8(line.mid(6)));
            socket->write(raised ? "1\n" : "0\n");
            socket->flush();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, serve);
        serve(); // the request may have arrived before the connection was taken
    }
}

} // namespace pv::shell
