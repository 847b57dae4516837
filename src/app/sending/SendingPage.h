#pragma once
// The "Mail 送信" page: the recipient list with its check marks, the sender fields, the
// template editor, the attachments, and the two ways of sending ("メーラー送信": a
// sendmail-compatible program or Thunderbird; "ダイレクト送信": SMTP), plus the preview, the
// dry run, the per-recipient log and resume. A run goes on a worker thread so the window
// never blocks; a close waits for the recipient being handled. Core/send does the work.

#include "app/session/PartContext.h"
#include "core/send/SendRun.h"
#include "core/send/SmtpClient.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;
class QThread;
class QWidget;

namespace pv::settings {
struct Settings;
}

namespace pv::sending {

// What the window gives the page (not owned).
struct SendingControls {
    QWidget* window = nullptr;   // parent of prompts
    QWidget* page = nullptr;     // TabSheet8; the page builds its controls inside it
    QTextEdit* editor = nullptr; // MEditor, the template
};

class SendingPage : public QObject {
    Q_OBJECT
public:
    SendingPage(SendingControls controls, pv::ui::PartContext& context, QObject* parent = nullptr);
    ~SendingPage() override;

    // Fills the page from the settings (list, checks, sender, SMTP fields, choices) and the
    // template from $MailBody.rtf's bytes.
    void load(const QByteArray& mailBodyRtf);
    // Writes the page back into the settings; the template as RTF for $MailBody.rtf.
    QByteArray store();

    // A run is going on.
    bool running() const;
    // Asks the run to stop after the current recipient and waits for it (events processed).
    void finishBeforeClose();

    // The page's plan as a run would use it (also for the preview).
    pv::send::SendPlan currentPlan() const;

    // Actions, public for the window and tests.
    void addEntry();
    void deleteEntry();
    void moveEntry(int delta);
    void clearList();
    void toggleAllChecks();
    void loadList();
    void saveList();
    void editListWithProgram();
    void loadTemplate();
    void saveTemplate();
    void clearTemplate();
    void editTemplateWithProgram();
    void addAttachments(const QStringList& paths);
    // Files dropped on the attachment list (local files only; folders are left out).
    void dropFiles(const QMimeData* mime);
    void chooseAttachment();
    void removeSelectedAttachments();
    void storePassword();
    void preview();
    void startSmtpRun();
    void startMailerRun();
    void startDryRun();
    // 続きから送信: the last unfinished run (also after a restart), the way its log names;
    // entries whose result is unknown are listed and sent again only when the user says so.
    void resumeLastRun();
    // 中止, after a question with the counts so far.
    void cancelRun();
    // 一時停止 / 再開: the run waits before the next recipient.
    void togglePause();

    // The pause before each recipient (5000 ms); tests shorten it.
    void setPauseMs(int ms) { m_pauseMs = ms; }
    // Called when a run has ended (tests wait for it).
    std::function<void(const pv::send::RunReport&)> runEnded;
    QString lastLogPath() const { return m_lastLog; }

private:
    void build();
    void connectControls();
    void updateButtons();
    void entrySelected();
    QStringList entryTexts() const;
    void setEntries(const QStringList& entries, const QList<bool>& checks);
    void rebuildAttachments();
    QString listFolder() const;
    void rememberFolder(const QString& path);
    // Starts a run after the confirmation, the checks, afterConfirm (more questions), the
    // duplicate question and the substitution question (not for a dry run).
    bool startRun(std::unique_ptr<pv::send::MailSender> sender, const QString& confirm,
                  const QString& resumeLog = QString(), const pv::send::RunResume& resume = {},
                  const std::function<bool()>& afterConfirm = {});
    std::unique_ptr<pv::send::MailSender> senderForRoute(const pv::send::SendRoute& route);
    pv::send::SmtpSettings smtpSettings() const;
    QString liveCounts() const;
    void runFinished(const pv::send::RunReport& report);
    void editFileWithProgram(const QString& path, std::function<void()> writeFile,
                             std::function<void()> readBack);

public:
    SendingControls c;
    // Controls the page builds (objectName = member name).
    QTabWidget* TabControl = nullptr; // 0 "メーラー送信", 1 "ダイレクト送信"
    QLineEdit* Edit12 = nullptr;
    QPushButton* Button18 = nullptr; // 追加
    QPushButton* Button17 = nullptr; // 全解除 / 全選択
    QPushButton* Button27 = nullptr; // 規定のアプリで編集 (list)
    QPushButton* Button4 = nullptr;  // Del
    QPushButton* Button6 = nullptr;  // Up
    QPushButton* Button8 = nullptr;  // Down
    QPushButton* Button14 = nullptr; // 読込 (list)
    QPushButton* Button15 = nullptr; // 保存 (list)
    QPushButton* Button3 = nullptr;  // クリア (list)
    QListWidget* CheckListBox1 = nullptr;
    QLineEdit* Edit13 = nullptr;              // 送信元アドレス
    QLineEdit* Edit15 = nullptr;              // 送信者名
    QLineEdit* Edit14 = nullptr;              // 件名
    QPushButton* Button22 = nullptr;          // 読込 (template)
    QPushButton* Button23 = nullptr;          // 保存 (template)
    QPushButton* Button24 = nullptr;          // クリア (template)
    QPushButton* Button26 = nullptr;          // 規定のアプリで編集 (template)
    QListWidget* ListView3 = nullptr;         // attachments
    QPushButton* Button21 = nullptr;          // 添付読込
    QPushButton* Button25 = nullptr;          // Del (attachments)
    QRadioButton* RadioGroup1Item0 = nullptr; // sendmail-compatible program
    QRadioButton* RadioGroup1Item1 = nullptr; // Thunderbird
    QLabel* Label25 = nullptr;
    QLineEdit* Edit16 = nullptr; // account (msmtp -a)
    QLineEdit* SendmailPath = nullptr;
    QCheckBox* OpenOnlyCheck = nullptr;
    QPushButton* Button9 = nullptr;           // メーラーから送信
    QLineEdit* Edit17 = nullptr;              // SMTP Host
    QLineEdit* Edit18 = nullptr;              // SMTP Port
    QLineEdit* Edit19 = nullptr;              // User Account
    QLineEdit* Edit20 = nullptr;              // Password
    QPushButton* BitBtn1 = nullptr;           // show / mask the password
    QPushButton* Button10 = nullptr;          // 保存 (password)
    QRadioButton* RadioGroup2Item0 = nullptr; // iso 2022 jp
    QRadioButton* RadioGroup2Item1 = nullptr; // utf 8
    QPushButton* Button11 = nullptr;          // SMTP 送信
    QPushButton* PreviewButton = nullptr;
    QPushButton* DryRunButton = nullptr;
    QPushButton* ResumeButton = nullptr;
    QPushButton* CancelSendButton = nullptr;
    QPushButton* PauseSendButton = nullptr; // 一時停止 / 再開
    QPlainTextEdit* SendLogView = nullptr;
    QWidget* ListPanel = nullptr;     // the list and its buttons
    QWidget* TemplatePanel = nullptr; // the template buttons and the editor
    QWidget* AttachPanel = nullptr;   // the attachments and their buttons

protected:
    // Narrowed panels hide buttons by width (core's PageLayout rules).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    pv::ui::PartContext& ctx;
    int m_pauseMs = 5000;
    QStringList m_attachments; // full paths, newest first
    std::atomic_bool m_cancel{false};
    std::atomic_bool m_paused{false};
    int m_checkedCount = 0, m_sentCount = 0, m_unknownCount = 0, m_duplicateCount = 0;
    pv::send::RunResume m_pendingResume;
    QThread* m_thread = nullptr;
    QString m_lastLog;
    QString m_resumeLog;
};

} // namespace pv::sending
