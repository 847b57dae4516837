/*
 * Runs one gpg process, for a decryption or a signature check, and reduces its end to a
 * GpgOutcome. When decrypting, the plaintext comes through a pipe that readOutput copies to the
 * output file, killing gpg when the limit would be passed; status lines and messages are collected
 * from QProcess at the end. onFinished and onError settle the outcome, then finish deletes what
 * must not stay and emits finished. takeOutput has to be called after a success and while the run
 * still exists, because the destructor removes both files.
 */
#include "core/pgp/GpgRun.h"

#include "core/pgp/DetachedSignature.h"
#include "core/pgp/GpgTexts.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pv::pgp {

namespace {

std::atomic<quint64> g_nextToken{1};

// gpg's descriptor for the plaintext (after standard input, output and error).
constexpr int kChildOutputFd = 3;
constexpr size_t kReadChunk = 64 * 1024;

// Reads errno, so it must be called directly after the failing call, before another one can
// overwrite it.
QString systemError(const QString& path) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

// A negative size counts as 0, which gives a limit of 0: the first byte of plaintext is then
// already too much.
qint64 defaultOutputLimit(qint64 inputSize) {
    return std::min(kMaxOutputBytes, std::max<qint64>(inputSize, 0) * kMaxOutputRatio);
}

QString GpgOutcome::failureText() const {
    // For TooLarge, onFinished has already put the whole message in errorText, so no heading or
    // detail label is added.
    if (end == End::TooLarge) return errorText;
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
    // Expiry only sets a flag and emits a signal. gpg keeps running and can still succeed;
    // stopping it is left to whoever owns the run.
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        if (m_outcome.end != GpgOutcome::End::Running) return;
        m_watchdogFired = true;
        Q_EMIT watchdogExpired();
    });
    connect(&m_process, &QProcess::finished, this, &GpgRun::onFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &GpgRun::onError);
}

GpgRun::~GpgRun() {
    // Disconnected first, so that the end caused by kill() does not call onFinished on an object
    // being destroyed.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    closeOutput();
    removeFiles();
}

void GpgRun::removeFiles() {
    QFile::remove(m_files.input);
    QFile::remove(m_files.output);
}

void GpgRun::start() {
    closeOutput();
    // An output left by an earlier run must never pass for this run's result.
    if (m_mode == Mode::Decrypt) QFile::remove(m_files.output);
    m_started = true;
    // Resets the end to Running, the state that onError, onFinished and the watchdog test before
    // they act.
    m_outcome = GpgOutcome{};
    m_process.setProgram(m_program);
    m_process.setStandardInputFile(QProcess::nullDevice());
    if (m_mode == Mode::Decrypt) {
        if (!openOutput()) {
            closeOutput();
            m_outcome.end = GpgOutcome::End::Failed;
            m_outcome.errorText = m_outputError;
            // finished is emitted from the event loop, after start() has returned, so a caller is
            // not called back in the middle of its own call.
            QTimer::singleShot(0, this, [this] { finish(); });
            return;
        }
        m_process.setArguments(gpgDecryptArguments(m_files.input, kChildOutputFd));
        // Copied into a local because the lambda runs in the child process. dup2 gives descriptor
        // 3 without the close-on-exec flag, but does nothing when the pipe end already is 3; the
        // flag is then cleared by fcntl, or gpg would start without its output descriptor.
        const int childEnd = m_childPipe;
        m_process.setChildProcessModifier([childEnd] {
            // In the child, before gpg starts: the pipe's write end becomes descriptor 3.
            if (childEnd == kChildOutputFd)
                ::fcntl(childEnd, F_SETFD, 0);
            else
                ::dup2(childEnd, kChildOutputFd);
        });
    } else {
        m_process.setArguments(gpgVerifyArguments(m_files.input, m_files.output));
        // Verification has no plaintext pipe, so no descriptor is set up in the child.
        m_process.setChildProcessModifier({});
    }
    m_watchdog.start();
    m_process.start();
    // The write end is gpg's alone now, so the pipe ends when gpg does.
    if (m_childPipe >= 0) ::close(m_childPipe);
    m_childPipe = -1;
}

bool GpgRun::openOutput() {
    m_written = 0;
    m_tooLarge = false;
    m_outputError.clear();
    m_limit =
        m_outputLimit > 0 ? m_outputLimit : defaultOutputLimit(QFileInfo(m_files.input).size());
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_outputError = systemError(QStringLiteral("pipe"));
        return false;
    }
    // The read end is made non-blocking: readOutput loops until nothing is left, and a blocking
    // read would stall the event loop while gpg is still working.
    m_pipe = fds[0];
    m_childPipe = fds[1];
    ::fcntl(m_pipe, F_SETFL, ::fcntl(m_pipe, F_GETFL) | O_NONBLOCK);
    // start() has just removed any old output, so O_EXCL normally succeeds. A file or link that
    // appears at that name in between makes the open fail instead of being written through. Mode
    // 0600 keeps the plaintext to the user.
    m_outputFile = ::open(QFile::encodeName(m_files.output).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_outputFile < 0) {
        m_outputError = systemError(m_files.output);
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readOutput(); });
    return true;
}

void GpgRun::readOutput() {
    // onFinished calls this once more after the notifier may already have seen the end of the pipe
    // and closed it.
    if (m_pipe < 0) return;
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(m_pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The end of the pipe (or an error): nothing more will come.
            if (n == 0 || errno != EAGAIN) {
                // With EAGAIN the pipe is only empty for now and the notifier stays active; this
                // branch is for the real end, where the notifier must go before its descriptor is
                // closed.
                if (n < 0 && m_outputError.isEmpty())
                    m_outputError = systemError(QStringLiteral("pipe"));
                m_notifier.reset();
                ::close(m_pipe);
                m_pipe = -1;
            }
            return;
        }
        // Later data is read and dropped, so the loop still reaches the end of the pipe.
        if (m_tooLarge || !m_outputError.isEmpty()) continue; // gpg is being stopped
        // Tested before writing, so the file never exceeds the limit. With a limit of 100000 and
        // 65536 bytes written, another 65536 would make 131072: the whole chunk is dropped and the
        // file stays at 65536.
        if (m_written + n > m_limit) {
            m_tooLarge = true;
            m_process.kill();
            continue;
        }
        // write() may take only part of the chunk, so it continues from the first byte not yet
        // written.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(m_outputFile, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                m_outputError = systemError(m_files.output);
                m_process.kill();
                break;
            }
            done += w;
        }
        m_written += n;
    }
}

void GpgRun::closeOutput() {
    m_notifier.reset();
    for (int* fd : {&m_pipe, &m_childPipe})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    if (m_outputFile >= 0) {
        // Some file systems report a failed write only on close. An earlier error is kept, as it
        // is nearer the cause.
        if (::close(m_outputFile) != 0 && m_outputError.isEmpty())
            m_outputError = systemError(m_files.output);
        m_outputFile = -1;
    }
}

void GpgRun::onError(QProcess::ProcessError error) {
    // Only a failed start is handled here, because QProcess emits no finished signal for it. After
    // a crash or a kill, finished follows and onFinished settles the outcome.
    if (error != QProcess::FailedToStart || m_outcome.end != GpgOutcome::End::Running) return;
    closeOutput();
    m_outcome.end = GpgOutcome::End::NotStarted;
    m_outcome.errorText = m_process.errorString();
    // Reported from the event loop, as a real end is.
    QTimer::singleShot(0, this, [this] { finish(); });
}

void GpgRun::onFinished(int exitCode, QProcess::ExitStatus status) {
    if (m_outcome.end != GpgOutcome::End::Running) return;
    // What gpg wrote before it ended is still in the pipe.
    readOutput();
    closeOutput();
    m_outcome.exitCode = status == QProcess::NormalExit ? exitCode : -1;
    m_outcome.report = parseGpgStatus(m_process.readAllStandardOutput());
    m_outcome.errorText = QString::fromLocal8Bit(m_process.readAllStandardError());
    // Exit code 0 is not enough: gpg may end normally although the copy to the output file failed
    // or hit the limit. In Verify mode the output path is the signed data, which exists already.
    const bool ok = status == QProcess::NormalExit && exitCode == 0 &&
                    QFileInfo(m_files.output).isFile() && !m_tooLarge && m_outputError.isEmpty();
    m_outcome.end = ok ? GpgOutcome::End::Succeeded : GpgOutcome::End::Failed;
    // Replaces the plain Failed that a killed gpg would give, so the user is told about the limit
    // and not about a failed decryption.
    if (m_tooLarge) {
        m_outcome.end = GpgOutcome::End::TooLarge;
        m_outcome.errorText = kDecryptedTooLarge.arg(m_limit);
    } else if (!m_outputError.isEmpty()) {
        m_outcome.errorText = m_outputError;
    }
    finish();
}

void GpgRun::finish() {
    m_watchdog.stop();
    // The input goes whatever the outcome, so another start() needs it written again.
    QFile::remove(m_files.input);
    // Whatever gpg wrote before it failed (tampered data included) is never read.
    if (!m_outcome.succeeded() || m_mode == Mode::Verify) QFile::remove(m_files.output);
    Q_EMIT finished();
}

QByteArray GpgRun::takeOutput() {
    // Works once: the file is deleted after reading, and a second call returns an empty array.
    // Empty also stands for a failed run or an unreadable file, so check the outcome first.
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
    // With a timeout of 0 or less nothing here listens to the watchdog, and the wait lasts until
    // gpg ends.
    if (timeoutMs > 0) {
        run.setWatchdogInterval(timeoutMs);
        QObject::connect(&run, &GpgRun::watchdogExpired, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
    }
    run.start();
    // A pipe or output file that could not be opened has already settled the outcome inside
    // start(), so there is nothing to wait for.
    if (run.outcome().end == GpgOutcome::End::Running) loop.exec();
    // Only the returned copy says TimedOut. The run itself still counts as Running, and its
    // destructor kills gpg.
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
    // nullopt means that no check took place: no signed parts, files not written, gpg not started
    // or timed out. A signature that gpg rejects still yields a report.
    if (!parts.found) return std::nullopt;
    // In Verify mode input is the signature and output the signed data, the order
    // gpgVerifyArguments expects.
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
    // After a timeout finish() has not run, so the files are removed here.
    run.removeFiles();
    if (outcome.end == GpgOutcome::End::NotStarted || outcome.end == GpgOutcome::End::TimedOut)
        return std::nullopt;
    return outcome.report;
}

} // namespace pv::pgp
