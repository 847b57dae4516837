#pragma once
// GnuPG decryption in the window: the inline block of a text part and the header armor
// while a message loads, DecryptGpgA1 (decrypted text shown, attachments in list II),
// SaveToDiskD1Gpg / SaveToDiskD2Gpg (decrypted text saved as UTF-8). One run at a time, each
// with its own token: a run that ends after its message was replaced deletes its files and
// touches nothing on screen. Failures are never shown as success.

#include "app/session/PartContext.h"
#include "core/message/MimeReader.h"
#include "core/pgp/DecryptedMessage.h"
#include "core/pgp/GpgRun.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QTabWidget;
class QTextEdit;
class QListWidget;
class QStackedWidget;
class QWidget;

namespace pv::app {
class Prompt;
}
namespace pv::attachments {
class AttachmentsPane;
}

namespace pv::pgpview {

struct PgpControls {
    QWidget* window = nullptr;
    QTabWidget* pageControl = nullptr;
    QWidget* attachmentPage1 = nullptr;
    QWidget* attachmentPage2 = nullptr;
    QTextEdit* editor = nullptr;
    QStackedWidget* upperPanel = nullptr; // Panel1's stack: the drop hint or the editor
    QListWidget* listView1 = nullptr;
    QListWidget* listView2 = nullptr;
    QAction* DecryptGpg = nullptr;
    QAction* DecryptGpgA1 = nullptr;
    QAction* SaveToDiskDGpg = nullptr;
    QAction* SaveToDiskD1Gpg = nullptr;
    QAction* SaveToDiskD2Gpg = nullptr;
    QAction* SavetoDisk = nullptr;
    QAction* SaveToDiskA2 = nullptr;
    QAction* OpenWith = nullptr;
    QAction* OpenWithA1 = nullptr;
    QAction* OpenWithA2 = nullptr;
};

struct PgpHooks {
    std::function<QString()> messageFile; // the shown message's file, for the inline names
    std::function<std::shared_ptr<const message::MimeReader>()> shownMessage; // IdMessage1
    // ShowHtml of the message view with the decrypted message behind it.
    std::function<void(const QString& html, std::shared_ptr<const message::MimeReader>)> showHtml;
};

class PgpPresenter : public QObject {
    Q_OBJECT
public:
    PgpPresenter(PgpControls controls, pv::ui::PartContext& context, PgpHooks hooks,
                 attachments::AttachmentsPane* pane, QObject* parent = nullptr);
    ~PgpPresenter() override;

    // The inline step of a load: returns false when the load must end (no gpg path, a run
    // already awaited, or the message was replaced while gpg ran).
    bool decryptInline(const QString& armoredText, bool jis);

    void DecryptGpgExecute();
    void DecryptGpgA1Execute();
    void SaveToDiskDGpgExecute();
    void SaveToDiskD1GpgExecute();
    void SaveToDiskD2GpgExecute();

    // The shown message is cleared or replaced: any run still out there no longer counts.
    void messageCleared();

    // The watchdog interval (tests shorten it).
    void setWatchdogInterval(int ms) { m_watchdogMs = ms; }
    bool busy() const { return m_busy; }
    // The private folder gpg's input and output files live in.
    QString gpgFolder() const;

Q_SIGNALS:
    // A run that the watchdog gave up on has ended (whether it still counted or not).
    void lateRunEnded(bool applied);

private:
    enum class Wait { Ended, Watchdog, Refused };
    // Starts the run and waits for it in a nested event loop with the wait text shown.
    Wait runAndWait(pgp::GpgRun& run, const QString& waitText);
    std::unique_ptr<pgp::GpgRun> newRun(const QString& pathMessage, const pgp::GpgFiles& files);
    void keepLateRun(std::unique_ptr<pgp::GpgRun> run, std::function<void(pgp::GpgRun&)> apply);
    // Waits for the run; applies its result at once when it ended while the same message is
    // shown, or later (keepLateRun) when the watchdog gave up on it.
    void runThenApply(std::unique_ptr<pgp::GpgRun> run, const QString& waitText,
                      std::function<void(pgp::GpgRun&)> apply);
    void reportOutcome(const pgp::GpgOutcome& outcome);
    QString selected(QListWidget* list) const;
    void showTextPane();
    void setEnabled(QAction* a, bool on);
    void status(const QString& text);
    app::Prompt& prompt();
    pgp::ExtractParams extractParams() const;
    bool saveText(const QStringList& lines, const QString& proposed);
    void showDecrypted(pgp::GpgRun& run);
    // Writes the entry's content to gpg's input and checks its armor; null when not to run.
    std::unique_ptr<pgp::GpgRun> prepareListIRun(const QString& caption);

    PgpControls c;
    pv::ui::PartContext& m_ctx;
    PgpHooks m_hooks;
    QPointer<attachments::AttachmentsPane> m_pane;
    int m_watchdogMs = pgp::kWatchdogMs;
    bool m_busy = false;
    quint64 m_generation = 1; // bumped whenever the shown message changes
    quint64 m_lastRunToken = 0;
};

} // namespace pv::pgpview
