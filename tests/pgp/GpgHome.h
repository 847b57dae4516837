#pragma once
// A throwaway GnuPG home for tests: 0700, no passphrase caching, a fake pinentry that
// answers GETPIN with a fixed passphrase (or cancels) and records that it was asked, the corpus
// keys imported. The agent of the home is stopped when it goes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace pv::test {

inline QString gpgProgram() {
    return QStringLiteral(PV_GPG_PATH);
}

class GpgHome {
public:
    // The pinentry's answer: a window closed with "cancel", not a passphrase.
    static QString cancelled() { return QStringLiteral("<cancel>"); }

    explicit GpgHome(const QString& passphrase = QStringLiteral("unused")) {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
        m_home = m_dir.filePath(QStringLiteral("gnupg"));
        QDir().mkpath(m_home);
        ::chmod(QFile::encodeName(m_home).constData(), 0700);
        const QString pinentry = m_dir.filePath(QStringLiteral("fake-pinentry"));
        QFile p(pinentry);
        p.open(QIODevice::WriteOnly);
        p.write("#!/bin/sh\necho 'OK fake pinentry'\n"
                "while read -r cmd rest; do\n"
                "  case \"$cmd\" in\n"
                "    GETPIN) touch '" +
                QFile::encodeName(askedMarker()) + "'; " + answer(passphrase) +
                ";;\n"
                "    BYE) echo OK; exit 0;;\n"
                "    *) echo OK;;\n"
                "  esac\n"
                "done\n");
        p.close();
        p.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile conf(m_home + QStringLiteral("/gpg-agent.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("default-cache-ttl 0\nmax-cache-ttl 0\npinentry-program " +
                   QFile::encodeName(pinentry) + "\n");
        conf.close();
    }
    ~GpgHome() {
        QProcess::execute(QStringLiteral("gpgconf"),
                          {QStringLiteral("--homedir"), m_home, QStringLiteral("--kill"),
                           QStringLiteral("gpg-agent")});
    }
    // The home the program's own runs use (they inherit the environment).
    void activate() const { qputenv("GNUPGHOME", QFile::encodeName(m_home)); }
    const QString& path() const { return m_home; }
    QString askedMarker() const { return m_dir.filePath(QStringLiteral("pinentry-asked")); }
    bool passphraseAsked() const { return QFile::exists(askedMarker()); }

    // Runs gpg in this home; returns its exit code, standard output in out.
    int gpg(const QStringList& args, QByteArray* out = nullptr,
            const QByteArray& input = {}) const {
        QProcess proc;
        proc.start(gpgProgram(), QStringList{QStringLiteral("--homedir"), m_home,
                                             QStringLiteral("--batch"), QStringLiteral("--yes")} +
                                     args);
        proc.write(input);
        proc.closeWriteChannel();
        proc.waitForFinished(60000);
        if (out) *out = proc.readAllStandardOutput();
        return proc.exitCode();
    }
    bool importKey(const QString& file) const {
        return gpg({QStringLiteral("--import"), file}) == 0;
    }
    void importCorpusKeys(const QString& keysDir) const {
        for (const QString& name : QDir(keysDir).entryList({QStringLiteral("*-secret.asc")}))
            importKey(QDir(keysDir).filePath(name));
    }

private:
    static QByteArray answer(const QString& passphrase) {
        if (passphrase == cancelled()) return "echo 'ERR 83886179 Operation cancelled <Pinentry>'";
        return "echo 'D " + passphrase.toUtf8() + "'; echo OK";
    }
    QTemporaryDir m_dir;
    QString m_home;
};

} // namespace pv::test
