#pragma once
// The single-instance guard: a local socket server named after the executable and the
// user. A second copy connects to it and asks the running copy to bring forward the
// window with a given title; the running copy answers whether it did.

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace pv::shell {

// "<executable file name>-<user name>", e.g. "postvault-alice".
QString instanceTokenName(const QString& executableFileName);

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // Raises the window with the given title; true when such a window was found.
    using RaiseHandler = std::function<bool(const QString& title)>;

    explicit InstanceGuard(QString tokenName, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // True when another copy answers on the token.
    bool otherRunning() const;
    // Asks the running copy to raise the window with this title; true when it did.
    bool askToRaise(const QString& title, int timeoutMs = 3000) const;
    // Adds the token: starts listening. A token left behind by a crashed copy (nobody
    // answers) is removed first. False when the token cannot be added.
    bool add();
    // Deletes the token (stops listening), so a restarted copy is not turned away.
    void remove();
    bool added() const;

    void setRaiseHandler(RaiseHandler handler) { m_handler = std::move(handler); }
    QString tokenName() const { return m_name; }

private:
    void onNewConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
    RaiseHandler m_handler;
};

} // namespace pv::shell
