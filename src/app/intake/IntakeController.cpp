#include "app/intake/IntakeController.h"

#include "app/DataModule.h"
#include "app/MainWindow.h"
#include "app/intake/DropTarget.h"
#include "app/prompt/Prompt.h"
#include "core/intake/MessageSave.h"
#include "core/msg/MsgReader.h"
#include "core/shell/Delay.h"
#include "core/store/MessageStore.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

namespace pv::app {

using pv::intake::MailKind;

class IntakeController::WindowHost : public pv::intake::IntakeHost {
public:
    explicit WindowHost(IntakeController& c) : m_c(c), m_w(*c.m_w) {}

    bool askYesNo(const QString& text, bool defaultYes) override {
        return prompt().question(&m_w, text, defaultYes ? Answer::Yes : Answer::No) == Answer::Yes;
    }
    void inform(const QString& text) override { prompt().information(&m_w, text); }
    void prepareNextFile() override {
        m_w.ListView1->clear();
        m_w.ListView2->clear();
        m_w.Editor->clear();
        if (m_c.m_hooks.resetMsgReadCounter) m_c.m_hooks.resetMsgReadCounter();
    }
    void loadMessage(const QString& path, MailKind kind) override {
        const auto& show = kind == MailKind::Eml ? m_c.m_hooks.showEml : m_c.m_hooks.showMsg;
        if (show) {
            show(path);
            return;
        }
        // No reader wired for this kind: the file is shown as unreadable.
        m_w.ClearMessageView();
        prompt().information(&m_w, pv::msg::kOpenFailedText);
    }
    void enableStoreActions() override {
        m_w.action(QStringLiteral("MessageSave"))->setEnabled(true);
        m_w.action(QStringLiteral("DBUpdate"))->setEnabled(true);
    }
    void disableStore() override { m_w.action(QStringLiteral("DBUpdate"))->setEnabled(false); }
    QString currentMessageId() const override { return m_c.currentRecord().Message_ID; }
    void storeCurrent() override { m_c.DBUpdateExecute(); }
    void setStatus(const QString& text) override { m_w.setStatusText(2, text); }
    void showTextView() override { m_w.Panel1Stack->setCurrentWidget(m_w.Editor); }
    void pause(unsigned milliseconds) override {
        if (milliseconds == 0)
            QCoreApplication::processEvents();
        else
            pv::shell::Delay(milliseconds);
    }
    bool cancelled() const override { return m_c.m_closeRequested; }

private:
    IntakeController& m_c;
    TFrmPostvault& m_w;
};

IntakeController::IntakeController(TFrmPostvault* window, IntakeHooks hooks)
    : QObject(window), m_w(window), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("Intake"));
}

IntakeController::~IntakeController() = default;

void IntakeController::attach() {
    connect(m_w->action(QStringLiteral("MessageOpen")), &QAction::triggered, this,
            [this] { MessageOpenExecute(); });
    connect(m_w->action(QStringLiteral("MessageSave")), &QAction::triggered, this,
            [this] { MessageSaveExecute(); });
    connect(m_w->action(QStringLiteral("DBUpdate")), &QAction::triggered, this,
            [this] { DBUpdateExecute(); });
    m_drop = new DropTarget(m_w->Panel1, m_w->Panel1Stack, m_w->Label9,
                            {m_w->Label9, m_w->Editor, m_w->Editor->viewport()}, this);
    m_drop->busy = [this] { return m_busy; };
    m_drop->dropped = [this](const QList<pv::intake::DropItem>& items) {
        DropEmptyTarget1Drop(items);
    };
    m_w->installEventFilter(this);
}

bool IntakeController::eventFilter(QObject* watched, QEvent* event) {
    // A close while a flow waits in a question or a pause ends the flow first; the window
    // closes when it has returned.
    if (watched == m_w && event->type() == QEvent::Close && m_busy) {
        m_closeRequested = true;
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void IntakeController::runGuarded(const std::function<void()>& flow) {
    m_busy = true;
    m_closeRequested = false;
    flow();
    m_busy = false;
    if (m_closeRequested) {
        m_closeRequested = false;
        QTimer::singleShot(0, m_w, [w = QPointer<TFrmPostvault>(m_w)] {
            if (w) w->close();
        });
    }
}

void IntakeController::leaveOtherModes(bool openFlow) {
    if (openFlow && m_hooks.leaveBackupMode) m_hooks.leaveBackupMode();
    if (m_hooks.storedListOpen && m_hooks.storedListOpen() && m_hooks.leaveListMode)
        m_hooks.leaveListMode();
    if (openFlow) m_w->setStatusText(0, QString());
    m_w->setStatusText(2, QString());
    m_w->ClearMessageView();
}

void IntakeController::MessageOpenExecute() {
    if (m_busy) return;
    leaveOtherModes(true);
    m_w->Editor->setAcceptRichText(false);
    pv::settings::Settings& v = m_w->values();
    const QStringList entries = pv::intake::qtFilterEntries(pv::intake::kOpenFilter);
    int index = pv::intake::dialogFilterIndex(v.MLFilterIdx, int(entries.size()));
    const QString folder = QFileInfo(v.MLRead_Path).isDir() ? v.MLRead_Path : QString();
    const QStringList files = prompt().openFileNames(m_w, QStringLiteral("メールを開く"), folder,
                                                     entries.join(QStringLiteral(";;")), &index);
    if (files.isEmpty()) return;
    m_w->setPageVisible(QStringLiteral("TabSheet2"), false);
    m_w->setPageVisible(QStringLiteral("TabSheet5"), false);
    // A file from disk is the current message now: saving copies it rather than exporting
    // the stored message shown before.
    m_w->pmode &= ~quint16(1);
    v.MLFilterIdx = pv::intake::mlFilterIndex(index);
    v.MLRead_Path = QFileInfo(files.first()).absolutePath();
    runGuarded([&] {
        WindowHost host(*this);
        m_last = pv::intake::runOpenFlow(host, files, m_w->WorkFolder);
    });
}

void IntakeController::DropEmptyTarget1Drop(const QList<pv::intake::DropItem>& items) {
    if (m_busy) return;
    leaveOtherModes(false);
    if (items.isEmpty()) return;
    m_w->pmode &= ~quint16(1);
    runGuarded([&] {
        WindowHost host(*this);
        m_last = pv::intake::runDropFlow(host, items, m_w->WorkFolder);
    });
}

pv::message::MessageRecord IntakeController::currentRecord() const {
    pv::message::MessageRecord r = m_w->record;
    if (m_w->Edits.size() == 8) {
        QString* fields[] = {&r.Message_ID,      &r.Message_Date,   &r.Account_Key,
                             &r.Sender_Name,     &r.Sender_Address, &r.Recieve_Name,
                             &r.Recieve_Address, &r.Message_Subject};
        for (int i = 0; i < 8; ++i)
            *fields[i] = m_w->Edits[i]->text();
    }
    r.MailBody = m_w->Editor->toPlainText();
    return r;
}

void IntakeController::DBUpdateExecute() {
    QAction* dbUpdate = m_w->action(QStringLiteral("DBUpdate"));
    auto* dm = m_w->findChild<TDm_Ldb*>();
    if (!dm) {
        m_w->setStatusText(2, pv::store::kStoreRefused);
        return;
    }
    pv::store::UpdateOptions options;
    options.reconnectFlg = m_w->values().ReconnectFlg;
    options.listOpen = m_hooks.storedListOpen && m_hooks.storedListOpen();
    const pv::store::UpdateReport rep = pv::store::DBUpdateExecute(
        dm->connection(), currentRecord(), options, [this, dbUpdate](const QString& text) {
            m_w->setStatusText(2, text);
            dbUpdate->setEnabled(false);
            if (!m_w->StatusPanels.isEmpty()) m_w->StatusPanels.last()->repaint();
        });
    if (rep.dbUpdateEnabled) dbUpdate->setEnabled(*rep.dbUpdateEnabled);
    if (!rep.message.isEmpty()) prompt().error(m_w, rep.message);
    m_w->setStatusText(2, rep.statusText);
    if (rep.runConnect && m_hooks.connectList) m_hooks.connectList();
}

void IntakeController::MessageSaveExecute() {
    if (m_w->pmode & 1) {
        if (m_hooks.exportStored) m_hooks.exportStored();
        return;
    }
    pv::settings::Settings& v = m_w->values();
    const QString source = m_w->record.SourceFile;
    const QString target =
        prompt().saveFileName(m_w, QStringLiteral("メールを保存する"),
                              pv::intake::proposedSavePath(v.MLStore_Path, source), QString());
    if (target.isEmpty()) return;
    v.MLStore_Path = QFileInfo(target).absolutePath();
    const QString raw = m_w->Memo1 ? m_w->Memo1->toPlainText() : QString();
    const QStringList lines = raw.isEmpty() ? QStringList() : raw.split(QLatin1Char('\n'));
    const pv::intake::SaveResult r = pv::intake::saveMessageCopy(source, lines, target);
    if (r.outcome == pv::intake::SaveOutcome::Failed)
        prompt().error(m_w, r.message);
    else if (!r.message.isEmpty())
        prompt().information(m_w, r.message);
}

} // namespace pv::app
