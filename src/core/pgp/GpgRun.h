#pragma once
// One run of gpg on one input file: a per-run object with its own token, its own files and
// its own end. Success is gpg's exit code 0 with an output file, never the file alone; on
// any failure the output is deleted. The watchdog reports a run that takes too long without
// ending it; the run's end still comes later and its owner decides whether it still counts.
// gpg hands the plaintext to the run through a pipe; the run writes it to the output file and
// stops gpg once it passes the run's limit, so a compression bomb never fills the disk or
// the memory of whoever reads the output.

#include "core/pgp/GpgCommand.h"
#include "core/pgp/GpgStatus.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace pv::pgp {

inline constexpr int kWatchdogMs = 75000;

// The plaintext limit of a run: 1000 times the input's size, at most 1 GB.
inline constexpr qint64 kMaxOutputBytes = qint64(1) << 30;
inline constexpr qint64 kMaxOutputRatio = 1000;
qint64 defaultOutputLimit(qint64 inputSize);

// %1: the limit in bytes.
inline const QString kDecryptedTooLarge =
    QStringLiteral("復号したデータが上限（%1 バイト）を超えたため、復号を中止しました");

struct GpgOutcome {
    // TooLarge: the plaintext passed the run's limit; gpg was stopped, nothing is kept, and
    // failureText() is kDecryptedTooLarge alone.
    enum class End { Running, Succeeded, Failed, NotStarted, TimedOut, TooLarge };
    End end = End::Running;
    int exitCode = -1;
    QString errorText; // gpg's standard error, or why it did not start
    GpgReport report;

    bool succeeded() const { return end == End::Succeeded; }
    // kDecryptFailed (kGpgNotWorking when gpg did not start or did not end), the cause the
    // status lines tell, then gpg's own words after "詳細:".
    QString failureText() const;
};

class GpgRun : public QObject {
    Q_OBJECT
public:
    // Decrypt: files.input to files.output. Verify: the detached signature files.input over
    // the data files.output; success is exit code 0, the signature state is in the report.
    enum class Mode { Decrypt, Verify };
    GpgRun(QString program, GpgFiles files, QObject* parent = nullptr);
    GpgRun(QString program, GpgFiles files, Mode mode, QObject* parent = nullptr);
    // Deletes the run's input and output files; a gpg still running is stopped.
    ~GpgRun() override;

    void setWatchdogInterval(int ms) { m_watchdog.setInterval(ms); }
    // The plaintext limit in bytes; 0 (the default) means defaultOutputLimit of the input.
    void setOutputLimit(qint64 bytes) { m_outputLimit = bytes; }
    quint64 token() const { return m_token; }
    const QString& program() const { return m_program; }
    const GpgFiles& files() const { return m_files; }

    // Deletes a stale output of an earlier run, then starts gpg on the input file. The end
    // (finished) always comes from the event loop, also when gpg cannot start.
    void start();
    bool isRunning() const { return m_outcome.end == GpgOutcome::End::Running && m_started; }
    bool watchdogFired() const { return m_watchdogFired; }
    const GpgOutcome& outcome() const { return m_outcome; }

    // The decrypted bytes (after success only); the output file is deleted once read.
    QByteArray takeOutput();
    // Deletes the input and output files now.
    void removeFiles();

Q_SIGNALS:
    void finished();
    void watchdogExpired();

private:
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void finish();
    // The plaintext pipe: opened with the output file before gpg starts, read as it fills.
    bool openOutput();
    void readOutput();
    void closeOutput();

    QString m_program;
    GpgFiles m_files;
    Mode m_mode = Mode::Decrypt;
    quint64 m_token;
    QProcess m_process;
    QTimer m_watchdog;
    GpgOutcome m_outcome;
    bool m_started = false;
    bool m_watchdogFired = false;
    qint64 m_outputLimit = 0;
    qint64 m_limit = 0; // in force for this run
    qint64 m_written = 0;
    int m_pipe = -1;       // read end
    int m_childPipe = -1;  // write end, gpg's descriptor 3
    int m_outputFile = -1; // the output file
    QString m_outputError; // why the output could not be written
    bool m_tooLarge = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Runs to the end in a nested event loop (for the command line); the watchdog still applies
// when timeoutMs > 0 and then the outcome is a failure with kGpgNotWorking.
GpgOutcome runToEnd(GpgRun& run, int timeoutMs);

// When the decrypted message is multipart/signed, checks its detached signature with gpg in
// folder (files deleted after) and returns what gpg reported; nothing for other messages.
std::optional<GpgReport> verifyDetachedSignature(const QString& program, const QString& folder,
                                                 const QByteArray& decrypted, int timeoutMs);

} // namespace pv::pgp
