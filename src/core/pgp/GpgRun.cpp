#include "core/pgp/GpgRun.h"

#include "core/pgp/DetachedSignature.h"
#include "core/pgp/GpgTexts.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace pv::pgp {

namespace {

std::atomic<quint64> g_nextToken{1};

} // namespace

QString GpgOutcome::failureText() const {
    const QString head =
        end == End::NotStarted || end == End::TimedOut ? kGpgNotWorking : kDecryptFailed;
    const QString cause = end == End::Failed ? failureCauseText(report) : QString();
    const QString told = cause.isEmpty() ? head : head + QStringLiteral("\r\n") + cause;
    const QString detail = errorText.trimmed();
    return detail.isEmpty() ? told : told + QStringLiteral("\r\n詳細:\r\n") + detail;
}

GpgRun::GpgRun(QString program, GpgFiles files, QObject* parent)
    : GpgRun(std::move(program), std::move(files), Mode::Decrypt, parent) {}

GpgRun::GpgRun(QString program, GpgFiles files, Mode mode, QObject* parent)
    : QObject(parent), m_program(std::move(program)), m_files(std::move(files)), m_mode(mode),
      m_token(g_nextToken++) {
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(kWatchdogMs);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        if (m_outcome.end != GpgOutcome::End::Running) return;
        m_watchdogFired = true;
        Q_EMIT watchdogExpired();
    });
    connect(&m_process, &QProcess::finished, this, &GpgRun::onFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &GpgRun::onError);
}

GpgRun::~GpgRun() {
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    removeFiles();
}

void GpgRun::removeFiles() {
    QFile::remove(m_files.input);
    QFile::remove(m_files.output);
}

void GpgRun::start() {
    // An output left by an earlier run must never pass for this run's result.
    if (m_mode == Mode::Decrypt) QFile::remove(m_files.output);
    m_started = true;
    m_outcome = GpgOutcome{};
    m_process.setProgram(m_program);
    m_process.setArguments(m_mode == Mode::Decrypt
                               ? gpgDecryptArguments(m_files.input, m_files.output)
                               : gpgVerifyArguments(m_files.input, m_files.output));
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_watchdog.start();
    m_process.start();
}

void GpgRun::onError(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart || m_outcome.end != GpgOutcome::End::Running) return;
    m_outcome.end = GpgOutcome::End::NotStarted;
    m_outcome.errorText = m_process.errorString();
    // Reported from the event loop, as a real end is.
    QTimer::singleShot(0, this, [this] { finish(); });
}

void GpgRun::onFinished(int exitCode, QProcess::ExitStatus status) {
    if (m_outcome.end != GpgOutcome::End::Running) return;
    m_outcome.exitCode = status == QProcess::NormalExit ? exitCode : -1;
    m_outcome.report = parseGpgStatus(m_process.readAllStandardOutput());
    m_outcome.errorText = QString::fromLocal8Bit(m_process.readAllStandardError());
    const bool ok =
        status == QProcess::NormalExit && exitCode == 0 && QFileInfo(m_files.output).isFile();
    m_outcome.end = ok ? GpgOutcome::End::Succeeded : GpgOutcome::End::Failed;
    finish();
}

void GpgRun::finish() {
    m_watchdog.stop();
    QFile::remove(m_files.input);
    // Whatever gpg wrote before it failed (tampered data included) is never read.
    if (!m_outcome.succeeded() || m_mode == Mode::Verify) QFile::remove(m_files.output);
    Q_EMIT finished();
}

QByteArray GpgRun::takeOutput() {
    if (!m_outcome.succeeded()) return QByteArray();
    QFile file(m_files.output);
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    QFile::remove(m_files.output);
    return bytes;
}

GpgOutcome runToEnd(GpgRun& run, int timeoutMs) {
    QEventLoop loop;
    bool timedOut = false;
    QObject::connect(&run, &GpgRun::finished, &loop, &QEventLoop::quit);
    if (timeoutMs > 0) {
        run.setWatchdogInterval(timeoutMs);
        QObject::connect(&run, &GpgRun::watchdogExpired, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
    }
    run.start();
    if (run.outcome().end == GpgOutcome::End::Running) loop.exec();
    if (timedOut) {
        GpgOutcome out;
        out.end = GpgOutcome::End::TimedOut;
        return out;
    }
    return run.outcome();
}

std::optional<GpgReport> verifyDetachedSignature(const QString& program, const QString& folder,
                                                 const QByteArray& decrypted, int timeoutMs) {
    const SignedParts parts = findSignedParts(decrypted);
    if (!parts.found) return std::nullopt;
    const GpgFiles files{folder + QStringLiteral("/Sig_detached.asc"),
                         folder + QStringLiteral("/Sig_signed.dat")};
    for (const auto& [path, bytes] :
         {std::pair{files.input, parts.signature}, std::pair{files.output, parts.signedData}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
            QFile::remove(files.input);
            QFile::remove(files.output);
            return std::nullopt;
        }
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    GpgRun run(program, files, GpgRun::Mode::Verify);
    const GpgOutcome outcome = runToEnd(run, timeoutMs);
    run.removeFiles();
    if (outcome.end == GpgOutcome::End::NotStarted || outcome.end == GpgOutcome::End::TimedOut)
        return std::nullopt;
    return outcome.report;
}

} // namespace pv::pgp
