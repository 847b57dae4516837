#pragma once
// The single-instance guard: a local socket in a folder only this user can create entries in
// ($XDG_RUNTIME_DIR, else a 0700 folder of the user's own in the temporary folder), named
// after the executable. A second copy connects to it and asks the running copy to bring its
// window forward, or to open a mail file; the running copy answers whether it did.

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace pv::shell {

// The full path of the channel of this executable for this user, e.g.
// "/run/user/1000/postvault.instance". Creates the private folder when needed. Empty when
// no folder of the user's own can be had (the start is then refused).
QString instanceTokenName(const QString& executableFileName);

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // Raises the window with the given title; true when such a window was found.
    using RaiseHandler = std::function<bool(const QString& title)>;
    // Opens a mail file handed over by a second copy; true when it was taken.
    using OpenHandler = std::function<bool(const QString& path)>;

    explicit InstanceGuard(QString tokenName, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // True when another copy answers on the token.
    bool otherRunning() const;
    // Asks the running copy to raise the window with this title; true when it did.
    bool askToRaise(const QString& title, int timeoutMs = 3000) const;
    // Hands a mail file to the running copy, which brings its window forward and opens it;
    // true when it took the file.
    bool askToOpen(const QString& path, int timeoutMs = 3000) const;
    // Adds the token: starts listening. A token left behind by a crashed copy (nobody
    // answers) is removed first. False when the token cannot be added.
    bool add();
    // Deletes the token (stops listening), so a restarted copy is not turned away.
    void remove();
    bool added() const;

    void setRaiseHandler(RaiseHandler handler) { m_raise = std::move(handler); }
    void setOpenHandler(OpenHandler handler) { m_open = std::move(handler); }
    QString tokenName() const { return m_name; }

private:
    bool request(const QByteArray& verb, const QString& argument, int timeoutMs) const;
    void onNewConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
    RaiseHandler m_raise;
    OpenHandler m_open;
};

} // namespace pv::shell
