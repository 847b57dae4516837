#include "app/sending/SendingPage.h"
#include "core/shell/LogCategories.h"

#include "app/prompt/Prompt.h"
#include "core/launch/DefaultProgram.h"
#include "core/launch/ProgramWatcher.h"
#include "core/rtf/RtfText.h"
#include "core/rtf/RtfWriter.h"
#include "core/send/ListFiles.h"
#include "core/send/MailCharset.h"
#include "core/send/MailPrograms.h"
#include "core/send/PageLayout.h"
#include "core/send/PasswordFile.h"
#include "core/send/Senders.h"
#include "core/send/TextPreparation.h"
#include "core/settings/Settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace pv::sending {
namespace {

using pv::app::Answer;
using pv::app::prompt;

const QString kOwnEntryNotDeleted = QStringLiteral("My MailAddressは削除できません");
const QString kClearListQuestion =
    QStringLiteral("※（My MailAddress）を除く全てのリストを削除します。\r\n処理を行いますか？");
const QString kClearTemplateQuestion =
    QStringLiteral("メッセージの内容を削除します。\r\n処理を行いますか？");
const QString kSmtpQuestion =
    QStringLiteral("[SMTP送信ボタン］がおされました\r\nこのまま処理を続けますか?");
const QString kMailerQuestion =
    QStringLiteral("[メーラーから送信ボタン］がおされました\r\nこのまま処理を続けますか?");
const QString kBlankSubjectQuestion = QStringLiteral("Subject が空白です\r\nこのまま送信しますか?");
// These captions of Button17 double as its state: toggleAllChecks reads the caption to decide what
// to do, so code that replaces the list sets it as well.
const QString kCheckAll = QStringLiteral("全選択");
const QString kUncheckAll = QStringLiteral("全解除");

// A file that cannot be opened gives an empty hash, so two failed reads compare as equal. The
// whole file is read into memory.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Files dropped on the attachment list are added as attachments.
class AttachmentDrop : public QObject {
public:
    // Becomes a child of the list and is deleted with it. The viewport is watched too, since item
    // views receive drag and drop events there.
    AttachmentDrop(QListWidget* list, std::function<void(const QMimeData*)> drop)
        : QObject(list), m_drop(std::move(drop)) {
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            // Drag enter and drag move events both derive from QDropEvent, which makes this cast
            // valid.
            auto* d = static_cast<QDropEvent*>(e);
            if (d->mimeData()->hasUrls()) {
                d->acceptProposedAction();
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(e);
            m_drop(d->mimeData());
            d->acceptProposedAction();
            // Consumed, so the list does not run its own drop handling after the files were added.
            return true;
        }
        return false;
    }

private:
    std::function<void(const QMimeData*)> m_drop;
};

} // namespace

SendingPage::SendingPage(SendingControls controls, pv::ui::PartContext& context, QObject* parent)
    : QObject(parent), c(controls), ctx(context) {
    build();
    connectControls();
    new AttachmentDrop(ListView3, [this](const QMimeData* m) { dropFiles(m); });
}

// The worker uses m_cancel by address, so the page must not go away before the thread has ended.
SendingPage::~SendingPage() {
    finishBeforeClose();
}

// Shows or hides the buttons of three panels by panel width and screen resolution. The event is
// passed on, so the panels still do their own resizing.
bool SendingPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        const int dpi = c.page->logicalDpiX();
        if (watched == ListPanel) {
            const auto b = pv::send::listPanelButtons(ListPanel->width(), dpi);
            Button4->setVisible(b.del);
            Button6->setVisible(b.up);
            Button8->setVisible(b.down);
            Button14->setVisible(b.load);
            Button15->setVisible(b.save);
            Button3->setVisible(b.clear);
        } else if (watched == AttachPanel) {
            const auto b = pv::send::attachmentPanelButtons(AttachPanel->width(), dpi);
            Button21->setVisible(b.add);
            Button25->setVisible(b.del);
        } else if (watched == TemplatePanel) {
            // When no button set is returned, the visibility stays as it was.
            if (const auto b = pv::send::templateButtons(TemplatePanel->width(), dpi)) {
                Button22->setVisible(b->load);
                Button23->setVisible(b->save);
                Button24->setVisible(b->clear);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void SendingPage::connectControls() {
    connect(Edit12, &QLineEdit::textChanged, this, [this](const QString& t) {
        const QString trimmed = t.trimmed();
        Button18->setEnabled(!trimmed.isEmpty() && !entryTexts().contains(trimmed));
        if (t.isEmpty()) CheckListBox1->clearSelection();
    });
    connect(Button18, &QPushButton::clicked, this, &SendingPage::addEntry);
    connect(Button4, &QPushButton::clicked, this, &SendingPage::deleteEntry);
    connect(Button6, &QPushButton::clicked, this, [this] { moveEntry(-1); });
    connect(Button8, &QPushButton::clicked, this, [this] { moveEntry(1); });
    connect(Button3, &QPushButton::clicked, this, &SendingPage::clearList);
    connect(Button17, &QPushButton::clicked, this, &SendingPage::toggleAllChecks);
    connect(Button14, &QPushButton::clicked, this, &SendingPage::loadList);
    connect(Button15, &QPushButton::clicked, this, &SendingPage::saveList);
    connect(Button27, &QPushButton::clicked, this, &SendingPage::editListWithProgram);
    connect(Button22, &QPushButton::clicked, this, &SendingPage::loadTemplate);
    connect(Button23, &QPushButton::clicked, this, &SendingPage::saveTemplate);
    connect(Button24, &QPushButton::clicked, this, &SendingPage::clearTemplate);
    connect(Button26, &QPushButton::clicked, this, &SendingPage::editTemplateWithProgram);
    connect(Button21, &QPushButton::clicked, this, &SendingPage::chooseAttachment);
    connect(Button25, &QPushButton::clicked, this, &SendingPage::removeSelectedAttachments);
    connect(Button10, &QPushButton::clicked, this, &SendingPage::storePassword);
    connect(Button11, &QPushButton::clicked, this, &SendingPage::startSmtpRun);
    connect(Button9, &QPushButton::clicked, this, &SendingPage::startMailerRun);
    connect(PreviewButton, &QPushButton::clicked, this, &SendingPage::preview);
    connect(DryRunButton, &QPushButton::clicked, this, &SendingPage::startDryRun);
    connect(ResumeButton, &QPushButton::clicked, this, &SendingPage::resumeLastRun);
    connect(CancelSendButton, &QPushButton::clicked, this, &SendingPage::cancelRun);
    connect(PauseSendButton, &QPushButton::clicked, this, &SendingPage::togglePause);
    connect(CheckListBox1, &QListWidget::itemSelectionChanged, this, &SendingPage::entrySelected);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        const bool masked = Edit20->echoMode() == QLineEdit::Password;
        Edit20->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
        BitBtn1->setText(masked ? QStringLiteral("隠す") : QStringLiteral("表示"));
    });
    // The fields copy into the settings as the Part's edits do.
    connect(Edit13, &QLineEdit::textChanged, this,
            [this](const QString& t) { ctx.settings().My_MailAddressStr = t; });
    connect(Edit14, &QLineEdit::textChanged, this,
            [this](const QString& t) { ctx.settings().My_MailSubjectStr = t; });
    connect(Edit15, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.trimmed().isEmpty()) ctx.settings().Msg_FromNameStr = t;
    });
    for (auto [edit, field] : {std::pair{Edit17, &pv::settings::Settings::SMTP_HostStr},
                               std::pair{Edit18, &pv::settings::Settings::SMTP_PortStr},
                               std::pair{Edit19, &pv::settings::Settings::SMTP_UserStr}}) {
        connect(edit, &QLineEdit::textChanged, this, [this, field = field](const QString& t) {
            if (!t.trimmed().isEmpty()) ctx.settings().*field = t.trimmed();
        });
    }
    connect(Edit16, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.trimmed().isEmpty()) ctx.settings().ExchangerAccountStr = t.trimmed();
    });
    auto mailerChoice = [this] {
        const bool thunderbird = RadioGroup1Item1->isChecked();
        Label25->setEnabled(!thunderbird);
        Edit16->setEnabled(!thunderbird);
        SendmailPath->setEnabled(!thunderbird);
        OpenOnlyCheck->setEnabled(thunderbird);
        ctx.settings().mailerIndx = thunderbird ? 1 : 0;
    };
    connect(RadioGroup1Item0, &QRadioButton::toggled, this, mailerChoice);
    connect(RadioGroup1Item1, &QRadioButton::toggled, this, mailerChoice);
    connect(RadioGroup2Item1, &QRadioButton::toggled, this,
            [this](bool on) { ctx.settings().mailEncode = on ? 1 : 0; });
    connect(TabControl, &QTabWidget::currentChanged, this,
            [this](int i) { ctx.settings().mailTabIndx = i; });
}

void SendingPage::load(const QByteArray& mailBodyRtf) {
    pv::settings::Settings& s = ctx.settings();
    setEntries(s.recipients, s.recipientChecked);
    Button17->setText(s.anyRecipientUnchecked() ? kCheckAll : kUncheckAll);
    Edit13->setText(s.My_MailAddressStr);
    Edit15->setText(s.Msg_FromNameStr);
    Edit14->setText(s.My_MailSubjectStr);
    Edit17->setText(s.SMTP_HostStr);
    Edit18->setText(s.SMTP_PortStr);
    Edit19->setText(s.SMTP_UserStr);
    Edit16->setText(s.ExchangerAccountStr);
    (s.mailerIndx == 1 ? RadioGroup1Item1 : RadioGroup1Item0)->setChecked(true);
    (s.mailEncode == 1 ? RadioGroup2Item1 : RadioGroup2Item0)->setChecked(true);
    TabControl->setCurrentIndex(s.mailTabIndx == 1 ? 1 : 0);
    if (!mailBodyRtf.isEmpty()) {
        QString text = mailBodyRtf.trimmed().startsWith("{\\rtf")
                           ? pv::rtf::textFromRtf(mailBodyRtf)
                           : QString::fromUtf8(mailBodyRtf);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        c.editor->setPlainText(text);
    }
    // The password: a locked or missing keyring is said, the field stays empty.
    auto pw =
        pv::send::readPasswordFile(QDir(ctx.dataFolder()).filePath(pv::send::kPasswordFileName));
    if (pw)
        Edit20->setText(*pw);
    else
        ctx.setStatus(2, QStringLiteral("SMTP パスワードを読めません: %1").arg(pw.error()));
}

QByteArray SendingPage::store() {
    pv::settings::Settings& s = ctx.settings();
    s.recipients = entryTexts();
    s.recipientChecked.clear();
    for (int i = 0; i < CheckListBox1->count(); ++i)
        s.recipientChecked << (CheckListBox1->item(i)->checkState() == Qt::Checked);
    return pv::rtf::rtfFromPlainText(c.editor->toPlainText());
}

QStringList SendingPage::entryTexts() const {
    QStringList out;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        out << CheckListBox1->item(i)->text();
    return out;
}

// Replaces the whole list. A checks list that is shorter than the entries leaves the rest
// unchecked, so passing {} unchecks everything.
void SendingPage::setEntries(const QStringList& entries, const QList<bool>& checks) {
    CheckListBox1->clear();
    for (int i = 0; i < entries.size(); ++i) {
        auto* item = new QListWidgetItem(entries[i], CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checks.value(i, false) ? Qt::Checked : Qt::Unchecked);
    }
}

void SendingPage::entrySelected() {
    const int row = CheckListBox1->currentRow();
    // The current row can remain after the selection was cleared, so both are asked.
    const bool any = row >= 0 && !CheckListBox1->selectedItems().isEmpty();
    Button4->setEnabled(CheckListBox1->count() > 0);
    if (!any) return;
    // Shows the entry for editing. The change also switches Button18 off, since the text is
    // already in the list.
    Edit12->setText(CheckListBox1->item(row)->text());
    Button6->setEnabled(row > 0);
    Button8->setEnabled(row < CheckListBox1->count() - 1);
}

// Appends the typed entry unchecked. Duplicates are found by exact comparison of the trimmed text,
// so a different letter case counts as a new entry.
void SendingPage::addEntry() {
    const QString text = Edit12->text().trimmed();
    if (text.isEmpty() || text == QString(QChar(0x3000)) || entryTexts().contains(text)) return;
    auto* item = new QListWidgetItem(text, CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // The field did not change, so its handler will not switch the button off, although the text
    // is now in the list.
    Button18->setEnabled(false);
}

void SendingPage::deleteEntry() {
    if (CheckListBox1->count() == 0) return;
    const QList<QListWidgetItem*> selected = CheckListBox1->selectedItems();
    const int row = selected.isEmpty() ? 0 : CheckListBox1->row(selected.first());
    if (CheckListBox1->item(row)->text() == ctx.settings().My_MailAddressStr) {
        prompt().information(c.window, kOwnEntryNotDeleted);
        return;
    }
    delete CheckListBox1->takeItem(row);
}

// Moves the selected entry, or the first one without a selection, by delta: -1 is up, 1 is down. A
// move past either end does nothing: with 3 entries, row 2 and delta 1 give 3 and are refused.
void SendingPage::moveEntry(int delta) {
    if (CheckListBox1->count() == 0) return;
    const QList<QListWidgetItem*> selected = CheckListBox1->selectedItems();
    const int row = selected.isEmpty() ? 0 : CheckListBox1->row(selected.first());
    const int to = row + delta;
    if (to < 0 || to >= CheckListBox1->count()) return;
    // The item moves with its check mark.
    QListWidgetItem* item = CheckListBox1->takeItem(row);
    // The target counts in the list without the moved item. Moving row 1 of 3 down leaves two
    // entries and inserts at 2, the end.
    CheckListBox1->insertItem(to, item);
    CheckListBox1->setCurrentItem(item);
    // Set from the new place, so a button goes off when the entry reaches that end.
    Button6->setEnabled(to > 0);
    Button8->setEnabled(to < CheckListBox1->count() - 1);
}

void SendingPage::clearList() {
    if (prompt().question(c.window, kClearListQuestion, Answer::No) != Answer::Yes) return;
    CheckListBox1->clear();
    const QString mine = ctx.settings().My_MailAddressStr;
    if (!mine.isEmpty()) setEntries({mine}, {false});
}

// Follows the caption and not the marks: with "全選択" shown, all entries become checked even if some
// already were, and the caption changes over for the next click.
void SendingPage::toggleAllChecks() {
    if (CheckListBox1->count() == 0) return;
    CheckListBox1->clearSelection();
    const bool checkAll = Button17->text() == kCheckAll;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(checkAll ? Qt::Checked : Qt::Unchecked);
    Button17->setText(checkAll ? kUncheckAll : kCheckAll);
}

QString SendingPage::listFolder() const {
    const QString last = ctx.settings().LData_Path;
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : ctx.dataFolder();
}

void SendingPage::rememberFolder(const QString& path) {
    ctx.settings().LData_Path = QFileInfo(path).absolutePath();
}

// Replaces the list with the entries of a text file, all unchecked, so the caption goes back to
// checking. The button stays off while the dialog is open.
void SendingPage::loadList() {
    Button14->setEnabled(false);
    int filter = 0;
    const QString path = prompt().openFileName(c.window, QStringLiteral("読込"), listFolder(),
                                               QStringLiteral("Txtファイル(*.txt)"), &filter);
    if (!path.isEmpty()) {
        rememberFolder(path);
        auto entries = pv::send::readRecipientList(path);
        if (!entries) {
            // The current list stays as it is.
            prompt().information(c.window, entries.error());
        } else {
            setEntries(*entries, {});
            Button17->setText(kCheckAll);
        }
    }
    Button14->setEnabled(true);
}

void SendingPage::saveList() {
    QString path = prompt().saveFileName(c.window, QStringLiteral("保存"), listFolder(),
                                         QStringLiteral("Txtファイル(*.txt)"));
    if (path.isEmpty()) return;
    // The ending is added only when there is none: "list" becomes "list.txt", while "list.dat"
    // stays.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    rememberFolder(path);
    if (auto r = pv::send::writeRecipientList(path, entryTexts()); !r)
        prompt().error(c.window, r.error());
}

// Lets an outside program edit the list or the template: writeFile puts the current state into the
// file, and readBack takes the edited file over into the page. A launch that fails is reported and
// changes nothing on the page.
void SendingPage::editFileWithProgram(const QString& path, std::function<void()> writeFile,
                                      std::function<void()> readBack) {
    writeFile();
    // Has to be taken after writing and before the program starts; otherwise the page's own write
    // would count as an edit, or a quick edit would be missed.
    const QByteArray before = fileHash(path);
    auto launched = pv::launch::openWithDefaultProgram(path);
    if (!launched) {
        prompt().error(c.window, launched.error());
        return;
    }
    pv::launch::ProgramWatcher watcher(launched->pid);
    watcher.waitForEnd();
    // A program that hands the file to an already running one returns at once: the file is
    // read back only when it changed.
    if (fileHash(path) != before) readBack();
}

void SendingPage::editListWithProgram() {
    const QString path = QDir(ctx.dataFolder()).filePath(pv::send::kRecipientListFileName);
    editFileWithProgram(
        path, [&] { (void)pv::send::writeRecipientList(path, entryTexts()); },
        [&] {
            auto entries = pv::send::readRecipientList(path);
            if (entries) {
                setEntries(*entries, {});
                CheckListBox1->clearSelection();
                Button17->setText(kCheckAll);
            }
        });
}

void SendingPage::loadTemplate() {
    // Counted from 0, so the RTF filter is offered first.
    int filter = 0;
    const QString path = prompt().openFileName(
        c.window, QStringLiteral("読込"), listFolder(),
        QStringLiteral(
            "リッチテキストファイル (*.rtf);;テキストファイル (*.txt);;全てのファイル(*.*)"),
        &filter);
    if (path.isEmpty()) return;
    auto text = pv::send::readTemplateFile(path);
    if (!text) {
        prompt().error(c.window, text.error());
        return;
    }
    // The editor is replaced without a question, but only after the file was read; a cancel or an
    // error keeps the present text.
    c.editor->setPlainText(*text);
}

void SendingPage::saveTemplate() {
    QString path = prompt().saveFileName(
        c.window, QStringLiteral("保存"), listFolder(),
        QStringLiteral(
            "リッチテキストファイル (*.rtf);;テキストファイル (*.txt);;全てのファイル(*.*)"));
    if (path.isEmpty()) return;
    // A name without an ending is saved as .rtf, so "letter" becomes "letter.rtf".
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".rtf");
    if (auto r = pv::send::writeTemplateFile(path, c.editor->toPlainText()); !r)
        prompt().error(c.window, r.error());
}

void SendingPage::clearTemplate() {
    if (prompt().question(c.window, kClearTemplateQuestion, Answer::No) == Answer::Yes)
        c.editor->clear();
}

void SendingPage::editTemplateWithProgram() {
    const QString path = QDir(ctx.dataFolder()).filePath(pv::send::kTemplateFileName);
    editFileWithProgram(
        path, [&] { (void)pv::send::writeTemplateFile(path, c.editor->toPlainText()); },
        [&] {
            auto text = pv::send::readTemplateFile(path);
            if (text) c.editor->setPlainText(*text);
        });
}

// m_attachments is the real list and the widget is rebuilt from it. New files go to the front, so
// adding a and then b gives b, a; a path already present keeps its place.
void SendingPage::addAttachments(const QStringList& paths) {
    for (const QString& p : paths) {
        const QString full = QFileInfo(p).absoluteFilePath();
        // Keyed by full path: two files of one name are two attachments.
        if (!m_attachments.contains(full)) m_attachments.prepend(full);
    }
    rebuildAttachments();
}

// Takes over local files and drops folders and web addresses silently.
void SendingPage::dropFiles(const QMimeData* mime) {
    QStringList paths;
    for (const QUrl& u : mime->urls())
        if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile()) paths << u.toLocalFile();
    if (!paths.isEmpty()) addAttachments(paths);
}

void SendingPage::chooseAttachment() {
    // Counted from 0, so 4 preselects the fifth filter, the one for all files.
    int filter = 4;
    const QString path = prompt().openFileName(
        c.window, QStringLiteral("添付読込"), listFolder(),
        QStringLiteral("pdfファイル (*.pdf);;Excelファイル (*.xlsx);;Wordファイル (*.docx);;"
                       "テキストファイル(*.txt);;全てのファイル(*.*)"),
        &filter);
    if (!path.isEmpty()) addAttachments({path});
}

void SendingPage::rebuildAttachments() {
    ListView3->clear();
    static const QMimeDatabase mimes;
    for (const QString& path : m_attachments) {
        // The type is found from the file name alone, without reading the content.
        const QMimeType type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        auto* item = new QListWidgetItem(
            QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName())),
            QFileInfo(path).fileName(), ListView3);
        // The visible text is just the file name, which may occur twice, so removal needs the full
        // path kept here.
        item->setData(Qt::UserRole, path);
        item->setData(Qt::UserRole + 1, type.name());
        item->setToolTip(path);
    }
}

// Removes by path from m_attachments first and rebuilds last, because the rebuild deletes the
// items this loop reads.
void SendingPage::removeSelectedAttachments() {
    for (QListWidgetItem* item : ListView3->selectedItems())
        m_attachments.removeAll(item->data(Qt::UserRole).toString());
    rebuildAttachments();
}

void SendingPage::storePassword() {
    Button10->setEnabled(false);
    const QString password = Edit20->text().trimmed();
    if (!password.isEmpty()) {
        auto r = pv::send::storePasswordFile(
            QDir(ctx.dataFolder()).filePath(pv::send::kPasswordFileName), password);
        if (!r)
            prompt().error(c.window,
                           QStringLiteral("パスワードを保存できませんでした\r\n") + r.error());
        else
            ctx.setStatus(2, QStringLiteral("パスワードを保存しました"));
    }
    Button10->setEnabled(true);
}

pv::send::SendPlan SendingPage::currentPlan() const {
    pv::send::SendPlan p;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        p.entries << pv::send::RecipientEntry{CheckListBox1->item(i)->text(),
                                              CheckListBox1->item(i)->checkState() == Qt::Checked};
    p.senderEntry = Edit13->text();
    p.fromName = ctx.settings().Msg_FromNameStr;
    p.subject = Edit14->text();
    p.templ = c.editor->toPlainText();
    p.attachments = m_attachments;
    p.pageCharset = RadioGroup2Item1->isChecked() ? 1 : 0;
    // Thunderbird is given 4 seconds before each entry, the other ways 5.
    p.pauseMs = RadioGroup1Item1->isChecked() && TabControl->currentIndex() == 0
                    ? std::min(m_pauseMs, 4000)
                    : m_pauseMs;
    return p;
}

void SendingPage::preview() {
    const pv::send::SendPlan plan = currentPlan();
    int index = CheckListBox1->currentRow();
    if (index < 0) {
        for (int i = 0; i < plan.entries.size() && index < 0; ++i)
            if (plan.entries[i].checked) index = i;
    }
    if (index < 0) {
        prompt().information(c.window, pv::send::kNoRecipients);
        return;
    }
    const pv::send::PreparedMail mail = pv::send::prepareMail(plan, index);
    const auto& m = mail.content;
    QString text = QStringLiteral("From: %1 <%2>\r\nTo: %3\r\nSubject: %4\r\n文字コード: %5\r\n")
                       .arg(m.fromName, m.fromAddress, m.toAddress, m.subject, m.charset);
    for (const QString& a : m.attachments)
        text += QStringLiteral("添付: %1\r\n").arg(QFileInfo(a).fileName());
    text += QStringLiteral("\r\n") +
            QString(m.body).replace(QLatin1String("\n"), QLatin1String("\r\n"));
    // Every recipient's losses and conversions, not only this one's, before anything is sent.
    const QStringList subs = pv::send::substitutionReport(plan);
    if (!subs.isEmpty())
        text += QStringLiteral("\r\n\r\n※ 送信先の文字コードで送れない文字 (「?」になります) "
                               "または置き換えられる文字があります:\r\n") +
                subs.join(QStringLiteral("\r\n"));
    prompt().information(c.window, text);
}

// Stays true until runFinished or finishBeforeClose clears the pointer, even if the worker has
// already done its last entry.
bool SendingPage::running() const {
    return m_thread != nullptr;
}

namespace {

const QString kDuplicateQuestion =
    QStringLiteral("同じアドレスが複数の行にあります:\r\n%1\r\n\r\n1回だけ送信しますか？\r\n"
                   "「いいえ」のときは行ごとに送信します");
const QString kSubstitutionQuestion = QStringLiteral(
    "送信先の文字コードで送れない文字、または別の文字に置き換えられる文字があります:\r\n%1"
    "\r\n\r\nこのまま送信しますか？");
const QString kUnknownQuestion =
    QStringLiteral("次の宛先は前回、届いたかどうか分かりません (不明):\r\n%1\r\n\r\n"
                   "もう一度送信しますか？\r\n「いいえ」のときはこの宛先には送信しません");
const QString kCancelQuestion = QStringLiteral("送信を中止しますか？\r\n%1");

// The word of the page's log for one entry: Japanese, unlike the log file's keywords.
QString entryWord(const pv::send::EntryReport& e) {
    if (e.skippedAsDuplicate) return QStringLiteral("重複のため送信せず");
    if (e.skippedByResume)
        return e.outcome.result == pv::send::DeliveryResult::Unknown
                   ? QStringLiteral("不明 (再送せず)")
                   : QStringLiteral("送信済み (前回)");
    return pv::send::resultText(e.outcome.result);
}

} // namespace

QString SendingPage::liveCounts() const {
    const int notSent =
        std::max(0, m_checkedCount - m_sentCount - m_unknownCount - m_duplicateCount);
    return QStringLiteral("送信済み %1 件、不明 %2 件、未送信 %3 件")
        .arg(m_sentCount)
        .arg(m_unknownCount)
        .arg(notSent);
}

bool SendingPage::startRun(std::unique_ptr<pv::send::MailSender> sender, const QString& confirm,
                           const QString& resumeLog, const pv::send::RunResume& resume,
                           const std::function<bool()>& afterConfirm) {
    if (running()) return false;
    if (!confirm.isEmpty() && prompt().question(c.window, confirm, Answer::No) != Answer::Yes)
        return false;
    pv::send::SendPlan plan = currentPlan();
    if (plan.templ.trimmed().isEmpty() && !confirm.isEmpty())
        return false; // the Part stops silently
    if (Edit14->text().trimmed().isEmpty() &&
        prompt().question(c.window, kBlankSubjectQuestion, Answer::No) != Answer::Yes)
        return false;
    // Everything a run checks first is shown before anything is sent.
    QStringList problems = pv::send::checkPlan(plan);
    problems += sender->checkBeforeRun(plan);
    if (!problems.isEmpty()) {
        prompt().error(c.window, problems.join(QStringLiteral("\r\n")));
        return false;
    }
    if (afterConfirm && !afterConfirm()) return false;
    const QStringList duplicates = pv::send::duplicateAddresses(plan);
    if (!duplicates.isEmpty()) {
        const Answer a = prompt().question(
            c.window, kDuplicateQuestion.arg(duplicates.join(QStringLiteral("\r\n"))), Answer::Yes);
        if (a == Answer::Cancel) return false;
        plan.sendDuplicatesOnce = a == Answer::Yes;
    }
    const bool dryRun =
        sender->route() && sender->route()->kind == pv::send::SendRoute::Kind::DryRun;
    if (!dryRun) {
        const QStringList subs = pv::send::substitutionReport(plan);
        if (!subs.isEmpty() &&
            prompt().question(c.window,
                              kSubstitutionQuestion.arg(subs.join(QStringLiteral("\r\n"))),
                              Answer::No) != Answer::Yes)
            return false;
    }
    CheckListBox1->clearSelection();

    const QString logPath =
        resumeLog.isEmpty() ? pv::send::SendLog::newLogPath(ctx.dataFolder()) : resumeLog;
    m_lastLog = logPath;
    m_cancel = false;
    m_paused = false;
    m_checkedCount = m_sentCount = m_unknownCount = m_duplicateCount = 0;
    for (const pv::send::RecipientEntry& e : plan.entries)
        if (e.checked) ++m_checkedCount;
    for (QPushButton* b : {Button9, Button11, DryRunButton, ResumeButton})
        b->setEnabled(false);
    CancelSendButton->setEnabled(true);
    PauseSendButton->setEnabled(true);
    PauseSendButton->setText(QStringLiteral("一時停止"));
    SendLogView->clear();

    auto shared = std::shared_ptr<pv::send::MailSender>(std::move(sender));
    QPointer<SendingPage> self(this);
    auto onGui = [self](auto f) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, f] {
                if (self) f(*self);
            },
            Qt::QueuedConnection);
    };
    m_thread = QThread::create([this, plan, shared, resume, logPath, onGui] {
        pv::send::SendLog log;
        const bool logOpen = log.open(logPath).ok();
        pv::send::RunHooks hooks;
        hooks.cancel = &m_cancel;
        hooks.paused = &m_paused;
        hooks.status = [onGui](const QString& s) {
            onGui([s](SendingPage& p) { p.ctx.setStatus(2, s); });
        };
        hooks.entryDone = [onGui](const pv::send::EntryReport& e) {
            const QString line = QStringLiteral("%1\t%2\t%3\t%4")
                                     .arg(e.position)
                                     .arg(entryWord(e), e.address, e.outcome.detail);
            const pv::send::DeliveryResult r = e.outcome.result;
            const bool duplicate = e.skippedAsDuplicate;
            onGui([line, r, duplicate](SendingPage& p) {
                p.SendLogView->appendPlainText(line);
                if (duplicate)
                    ++p.m_duplicateCount;
                else if (r == pv::send::DeliveryResult::Unknown)
                    ++p.m_unknownCount;
                else if (r != pv::send::DeliveryResult::Failed)
                    ++p.m_sentCount;
            });
        };
        const pv::send::RunReport report =
            pv::send::runSend(plan, *shared, logOpen ? &log : nullptr, resume, hooks);
        onGui([report](SendingPage& p) { p.runFinished(report); });
    });
    m_thread->start();
    return true;
}

void SendingPage::runFinished(const pv::send::RunReport& report) {
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    for (QPushButton* b : {Button9, Button11, DryRunButton, ResumeButton})
        b->setEnabled(true);
    CancelSendButton->setEnabled(false);
    PauseSendButton->setEnabled(false);
    PauseSendButton->setText(QStringLiteral("一時停止"));
    m_paused = false;
    qCDebug(pv::log::send) << "sending run ended: entries" << report.entries.size() << "completed"
                           << report.completed << "cancelled" << report.cancelled << "log"
                           << report.logPath;
    ctx.setStatus(2, report.statusText());
    m_resumeLog = report.allDelivered() ? QString() : m_lastLog;
    if (runEnded) runEnded(report);
    if (report.allDelivered())
        prompt().information(c.window, report.messageText());
    else
        prompt().error(c.window, report.messageText());
}

pv::send::SmtpSettings SendingPage::smtpSettings() const {
    pv::send::SmtpSettings s;
    s.host = Edit17->text().trimmed();
    s.port = Edit18->text().trimmed();
    s.user = Edit19->text().trimmed();
    s.password = Edit20->text();
    s.caFile = pv::send::extraCaFileFromEnvironment();
    return s;
}

void SendingPage::startSmtpRun() {
    startRun(std::make_unique<pv::send::SmtpSender>(smtpSettings(), &m_cancel), kSmtpQuestion);
}

void SendingPage::startMailerRun() {
    std::unique_ptr<pv::send::MailSender> sender;
    if (RadioGroup1Item1->isChecked()) {
        QString path = ctx.parameter(QStringLiteral("ThdrPath"));
        if (path == QLatin1String("Dummy Data")) path.clear();
        pv::send::ThunderbirdSettings s;
        s.program = path;
        s.openOnly = OpenOnlyCheck->isChecked();
        sender = std::make_unique<pv::send::ThunderbirdSender>(s);
    } else {
        pv::send::SendmailSettings s;
        if (!SendmailPath->text().trimmed().isEmpty()) s.program = SendmailPath->text().trimmed();
        s.account = Edit16->text().trimmed();
        sender = std::make_unique<pv::send::SendmailSender>(s);
    }
    startRun(std::move(sender), kMailerQuestion);
}

void SendingPage::startDryRun() {
    const QString folder = prompt().existingFolder(
        c.window, QStringLiteral("テスト出力先フォルダー"), ctx.dataFolder());
    if (folder.isEmpty()) return;
    startRun(std::make_unique<pv::send::DryRunSender>(folder), QString());
}

std::unique_ptr<pv::send::MailSender>
SendingPage::senderForRoute(const pv::send::SendRoute& route) {
    using Kind = pv::send::SendRoute::Kind;
    switch (route.kind) {
    case Kind::Smtp: {
        pv::send::SmtpSettings s = smtpSettings();
        s.host = route.host;
        s.port = route.port;
        s.user = route.user;
        return std::make_unique<pv::send::SmtpSender>(s, &m_cancel);
    }
    case Kind::Sendmail: {
        pv::send::SendmailSettings s;
        s.program = route.program;
        s.account = route.account;
        return std::make_unique<pv::send::SendmailSender>(s);
    }
    case Kind::Thunderbird: {
        pv::send::ThunderbirdSettings s;
        s.program = route.program;
        s.openOnly = route.openOnly;
        return std::make_unique<pv::send::ThunderbirdSender>(s);
    }
    case Kind::DryRun:
        return std::make_unique<pv::send::DryRunSender>(route.folder);
    }
    return nullptr;
}

void SendingPage::resumeLastRun() {
    // The run of this session, else the newest unfinished one in SendLog/ (after a restart).
    const QString log = m_resumeLog.isEmpty()
                            ? pv::send::SendLog::newestUnfinishedLog(ctx.dataFolder())
                            : m_resumeLog;
    if (log.isEmpty()) {
        prompt().information(c.window, QStringLiteral("続きから送信できる送信ログがありません"));
        return;
    }
    auto state = pv::send::SendLog::readResume(log);
    if (!state) {
        prompt().error(c.window, state.error());
        return;
    }
    if (!state->route) {
        prompt().error(c.window, QStringLiteral("送信ログに送信方法が記録されていないため、"
                                                "続きから送信できません\r\n%1")
                                     .arg(log));
        return;
    }
    // The way the log names, or none: never another one unasked.
    std::unique_ptr<pv::send::MailSender> sender = senderForRoute(*state->route);
    const QStringList unusable = sender->checkBeforeRun(currentPlan());
    if (!unusable.isEmpty()) {
        prompt().error(c.window,
                       QStringLiteral("前回の送信方法 (%1) が使えないため、続きから送信"
                                      "できません\r\n%2")
                           .arg(state->route->describe(), unusable.join(QStringLiteral("\r\n"))));
        return;
    }
    const QString question = QStringLiteral("前回の送信 (%1) の続きを送信します。送信済みの宛先は"
                                            "除きます。\r\n処理を行いますか？")
                                 .arg(state->route->describe());
    // The question about the unknown entries comes after the first one; its answer decides
    // whether the resume sends them again (the plan is copied for the run after it).
    const QStringList unknown = state->unknown;
    m_pendingResume = pv::send::RunResume::from(*state, false);
    startRun(std::move(sender), question, log, m_pendingResume, [this, unknown] {
        if (unknown.isEmpty()) return true;
        const Answer a = prompt().question(
            c.window, kUnknownQuestion.arg(unknown.join(QStringLiteral("\r\n"))), Answer::No);
        if (a == Answer::Cancel) return false;
        m_pendingResume.resendUnknown = a == Answer::Yes;
        return true;
    });
}

void SendingPage::cancelRun() {
    if (!running()) return;
    if (prompt().question(c.window, kCancelQuestion.arg(liveCounts()), Answer::No) != Answer::Yes)
        return;
    m_cancel = true;
    m_paused = false;
    ctx.setStatus(2,
                  QStringLiteral("中止しています (送信中の宛先の処理が終わるまでお待ちください)"));
}

void SendingPage::togglePause() {
    if (!running()) return;
    const bool pause = !m_paused.load();
    m_paused = pause;
    PauseSendButton->setText(pause ? QStringLiteral("再開") : QStringLiteral("一時停止"));
    ctx.setStatus(2, pause
                         ? QStringLiteral("一時停止します (送信中の宛先の処理が終わると止まります)")
                         : QStringLiteral("送信を再開します"));
}

// Stops a run and waits for its thread, so that the page can be destroyed. It does nothing when no
// run is on.
void SendingPage::finishBeforeClose() {
    if (!m_thread) return;
    m_cancel = true;
    // The recipient being handled is finished; events keep being processed meanwhile.
    while (m_thread && !m_thread->isFinished()) {
        // Processes events in steps of 50 ms. runFinished can be delivered during such a step and
        // set m_thread to null, so the pointer is tested again on each turn and once more after
        // the loop.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

} // namespace pv::sending
