#pragma once
// The attachments pane: what the user does with the entries of list I (the shown message's
// attachments) and list II (files decoded from a TNEF attachment, or the attachments of a
// decrypted message): enabling on selection, double-click, saving under a chosen name,
// opening with the default program (waited on without freezing), decoding TNEF into list II,
// and deleting every opened copy when the lists are cleared. The rules are core's.

#include "app/session/PartContext.h"
#include "core/attachments/AttachmentFiles.h"
#include "core/attachments/AttachmentRules.h"
#include "core/attachments/OpenedCopies.h"
#include "core/message/MimeReader.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QListWidget;
class QTabWidget;
class QWidget;

namespace pv::launch {
class ProgramWatcher;
}
namespace pv::view {
class TFileAssociationDetails;
}
namespace pv::app {
class Prompt;
}

namespace pv::attachments {

// The main window's controls the pane drives (not owned); actions may be null.
struct AttachmentsPaneControls {
    QWidget* window = nullptr;
    QTabWidget* pageControl = nullptr;  // PageControl1
    QWidget* attachmentPage1 = nullptr; // TabSheet2 "添付ファイルⅠ"
    QWidget* attachmentPage2 = nullptr; // TabSheet5 "添付ファイルⅡ"
    QListWidget* listView1 = nullptr;
    QListWidget* listView2 = nullptr;
    QAction* SavetoDisk = nullptr;
    QAction* SaveToDiskA1 = nullptr;
    QAction* SaveToDiskA2 = nullptr;
    QAction* OpenWith = nullptr;
    QAction* OpenWithA1 = nullptr;
    QAction* OpenWithA2 = nullptr;
    QAction* DecryptTnefA1 = nullptr;
    QAction* DecryptGpg = nullptr;
    QAction* SaveToDiskDGpg = nullptr;
};

struct AttachmentsPaneHooks {
    // Where list I's entries are found: the shown .eml's parts or the Outlook item's
    // attachments.
    std::function<AttachmentSource()> listISource;
    // The shown message is an Outlook .msg (SavetoDisk refuses ".asc" there).
    std::function<bool()> outlookMessage;
    // The parsed .eml shown (its TNEF parts are decoded); null for other messages.
    std::function<std::shared_ptr<const message::MimeReader>()> shownMessage;
    // The Outlook item shown; null for other messages.
    std::function<std::shared_ptr<const msg::OlMailItem>()> outlookItem;
    // DecryptGpgA1, run by a double click on an encrypted entry of list I.
    std::function<void()> decryptGpgA1;
};

class AttachmentsPane : public QObject {
    Q_OBJECT
public:
    AttachmentsPane(AttachmentsPaneControls controls, pv::ui::PartContext& context,
                    AttachmentsPaneHooks hooks, QObject* parent = nullptr);
    ~AttachmentsPane() override;

    // The action handlers.
    void SavetoDiskExecute();
    void SaveToDiskA1Execute();
    void SaveToDiskA2Execute();
    void OpenWithExecute();
    void OpenWithA1Execute();
    void OpenWithA2Execute();
    void DecryptTnefA1Execute();

    // List events.
    void listISelected();
    void listIISelected();
    void listILeft();
    void listIILeft();
    void listIDoubleClicked();

    // Empties list II (and forgets the decrypted message behind it).
    void clearListII();
    // The lists are cleared for another message: every opened copy goes, list II empties.
    void clear();
    // List II from a decrypted message: its attachments, each with its icon extension.
    struct Entry {
        QString name;
        QString iconExtension;
    };
    void showDecryptedEntries(const QList<Entry>& entries,
                              std::shared_ptr<const message::MimeReader> decrypted);
    std::shared_ptr<const message::MimeReader> decryptedMessage() const { return m_decrypted; }

    // State for the window and the tests.
    bool listIIHoldsTnef() const { return m_tnef; }
    QStringList tnefFiles() const { return m_tnefFiles; }
    const OpenedCopies& openedCopies() const { return *m_copies; }
    int programsRunning() const;
    QString tnefOutputFolder() const;
    // What the save dialog proposes for an entry: its plain name (no folder parts, a mail
    // with the extension it opens by) inside the folder last saved to, else the home folder.
    QString proposedSavePath(const QString& caption, bool listI) const;
    // The folder save dialogs start in (the last one saved to, else the home folder), and
    // telling the pane where a save of another part went.
    QString saveFolder() const;
    void savedTo(const QString& path);

Q_SIGNALS:
    // A program opened by the pane has ended.
    void programEnded(const QString& copyPath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString selectedCaption(QListWidget* list) const;
    void apply(const ActionStates& states);
    void setEnabled(QAction* action, bool on);
    bool onListIPage() const;
    void showPage(QWidget* page, bool current);
    void openCopy(const QString& caption, const AttachmentSource& source);
    void startProgram(const QString& path);
    app::Prompt& prompt();
    void status(const QString& text);
    void fillListII(const QList<Entry>& entries);

    AttachmentsPaneControls c;
    pv::ui::PartContext& m_ctx;
    AttachmentsPaneHooks m_hooks;
    std::unique_ptr<OpenedCopies> m_copies;
    std::unique_ptr<view::TFileAssociationDetails> m_detailsII;
    std::shared_ptr<const message::MimeReader> m_decrypted;
    QList<QPointer<launch::ProgramWatcher>> m_programs;
    QStringList m_tnefFiles;
    bool m_tnef = false;
    QString m_copiesFolder;
    QString m_saveFolder; // the folder of the last save
};

} // namespace pv::attachments
