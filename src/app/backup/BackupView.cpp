/*
 * Runs a backup batch, from picking files to the closing report. Files picked in the folder
 * browser become rows of the before list, each holding its full path. runBackup checks the folder
 * and the identifier, then nextEntry plans one row at a time and hands a copy to a worker thread.
 * When the thread has finished, copyDone moves the row to the after list or leaves it where it is,
 * and calls nextEntry again until finishRun reports. m_run exists only from runBackup to finishRun
 * and keeps a second batch from starting meanwhile.
 */
#include "app/backup/BackupView.h"
#include "app/session/Session.h"
#include "app/session/ViewMode.h"

#include "app/prompt/Prompt.h"
#include "core/backup/BackupSelection.h"
#include "core/backup/FileMask.h"
#include "core/settings/Settings.h"
#include "core/settings/SideFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

namespace pv::backup {

namespace {
// One past Qt::UserRole, which keeps the path clear of the roles Qt uses itself, such as text and
// tooltip.
constexpr int kPathRole = Qt::UserRole + 1;
const QString kOverwriteQuestion = QStringLiteral("同一ファイルが存在します、上書きしますか？");
const QString kFolderCaption =
    QStringLiteral("【バックアップＤＢファイルを保存するフォルダーを選択します】");
} // namespace

// Connects the controls; their values come later, from setUp. Check boxes and radio buttons are
// wired through clicked and text fields through textEdited, which do not fire for setChecked or
// setText, so setUp can fill them without writing back to the settings. memo3 has no such signal,
// and setUp blocks its textChanged instead.
BackupView::BackupView(BackupViewControls controls, pv::ui::PartContext& context,
                       BackupViewHooks hooks, QObject* parent)
    : QObject(parent), c(std::move(controls)), m_ctx(context), m_hooks(std::move(hooks)) {
    connect(c.dbBackup, &QAction::triggered, this, &BackupView::DBBackupExecute);
    // Another view entered: the backup view goes off.
    connect(&m_ctx.viewMode(), &pv::ui::ViewMode::leaveRequested, this,
            [this](pv::ui::ViewMode::View view) {
                // Triggering the action runs DBBackupExecute, so the regions are put back by the
                // usual path. The viewOn test matters because trigger flips the state: with the
                // view already off, it would switch it on.
                if (view == pv::ui::ViewMode::View::Backup && viewOn()) c.dbBackup->trigger();
            });
    connect(c.fileSetA, &QAction::triggered, this, &BackupView::FileSetAExecute);
    // The lambda drops the checked flag that triggered carries; connected directly, that flag
    // would land in fromDoubleClick.
    connect(c.fileSetS, &QAction::triggered, this, [this] { FileSetSExecute(false); });
    connect(c.button16, &QPushButton::clicked, this, &BackupView::runBackup);
    connect(c.button7, &QPushButton::clicked, this, &BackupView::endBatch);
    connect(c.cancelButton, &QPushButton::clicked, this, &BackupView::cancelCopy);
    // An empty list has nothing to run, so the run button goes off with the last row.
    connect(c.delButton, &QPushButton::clicked, this, [this] {
        removeSelectedEntries();
        if (c.jvListBox1->count() == 0) c.button16->setEnabled(false);
    });
    connect(c.clearButton, &QPushButton::clicked, this, &BackupView::clearEntries);

    c.jvListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c.jvListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(c.jvListBox1);
    QAction* cut = menu->addAction(QStringLiteral("切り取り(&T)"));
    cut->setObjectName(QStringLiteral("BackupListCut"));
    QAction* all = menu->addAction(QStringLiteral("すべてを削除(&A)"));
    all->setObjectName(QStringLiteral("BackupListClear"));
    connect(cut, &QAction::triggered, this, &BackupView::removeSelectedEntries);
    connect(all, &QAction::triggered, this, &BackupView::clearEntries);
    connect(c.jvListBox1, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint& at) { menu->popup(c.jvListBox1->mapToGlobal(at)); });

    connect(c.checkBox8, &QCheckBox::clicked, this, [this](bool on) {
        m_ctx.settings().chkBx8 = on;
        applyNamingControls();
    });
    connect(c.checkBox9, &QCheckBox::clicked, this, [this](bool on) {
        m_ctx.settings().chkBx9 = on;
        if (on) c.dateTimePicker1->setDate(QDate::currentDate());
        applyNamingControls();
    });
    for (int i = 0; i < c.radioGroup4.size(); ++i)
        connect(c.radioGroup4[i], &QRadioButton::clicked, this, [this, i] { chooseDelimiter(i); });

    c.comboBox2->setEditable(true);
    c.comboBox2->setInsertPolicy(QComboBox::NoInsert);
    m_idBox = c.comboBox2;
    c.comboBox2->installEventFilter(this);
    c.comboBox2->lineEdit()->installEventFilter(this);
    connect(c.comboBox2->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (containsSafetyWord(text)) pv::app::prompt().information(c.window, kSafetyWordRefused);
    });
    // Remembers the history row picked, so that confirmIdentifier can drop that row if the user
    // then blanks the text.
    connect(c.comboBox2, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { RNK_StrNum = index; });

    // A blank field is not stored, so the settings keep the last folder while the user clears the
    // box to type another. The folder itself is tested only in runBackup.
    connect(c.edit11, &QLineEdit::textEdited, this, [this](const QString& text) {
        pv::settings::Settings& s = m_ctx.settings();
        if (!text.trimmed().isEmpty() && text != s.Backup_HolderPath) s.Backup_HolderPath = text;
    });
    connect(c.backupFolderButton, &QPushButton::clicked, this, [this] {
        pv::settings::Settings& s = m_ctx.settings();
        const QString chosen =
            pv::app::prompt().existingFolder(c.window, kFolderCaption, s.Backup_HolderPath);
        if (chosen.isEmpty()) return;
        s.Backup_HolderPath = chosen;
        c.edit11->setText(chosen);
    });

    connect(c.checkBox1, &QCheckBox::clicked, this, [this](bool on) {
        m_ctx.settings().mskFlg = on;
        if (m_hooks.refreshList) m_hooks.refreshList();
    });
    connect(c.memo3, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = c.memo3->toPlainText();
        if (!text.isEmpty() && isBlankMaskInput(text)) {
            pv::app::prompt().information(c.window, kEnterMask);
            // Without the blocker, clear would fire textChanged and enter this handler again. The
            // memo is read afresh below, so refused input leaves an empty mask list.
            QSignalBlocker block(c.memo3);
            c.memo3->clear();
        }
        QStringList lines = c.memo3->toPlainText().split(QLatin1Char('\n'));
        // Empty lines are dropped: two masks with an empty line between them give a list of two.
        lines.removeAll(QString());
        m_hooks.maskLines() = lines;
    });
    if (c.maskPanel) c.maskPanel->installEventFilter(this);
    if (c.progress) c.progress->setVisible(false);
    if (c.cancelButton) c.cancelButton->setVisible(false);
}

// Asks a running copy to stop and waits for its thread, because the worker's hooks still hold a
// pointer to this object. Closing can therefore block until the copy returns.
BackupView::~BackupView() {
    if (m_worker) {
        if (m_cancel) *m_cancel = true;
        m_worker->wait();
    }
}

// Fills the controls from the settings, the identifier history and the mask lines. The hooks for
// those two lists and listItems are called without a test, so they must be set by now.
void BackupView::setUp() {
    pv::settings::Settings& s = m_ctx.settings();
    c.checkBox8->setChecked(s.chkBx8);
    c.checkBox9->setChecked(s.chkBx9);
    c.dateTimePicker1->setDisplayFormat(QStringLiteral("yyyyMMdd"));
    if (s.chkBx9) c.dateTimePicker1->setDate(QDate::currentDate());
    // A stored number outside 0 to 3 is pulled to the nearer end: 7 picks the fourth button, -1
    // the first.
    const int choice = qBound(0, s.rGroup4, 3);
    if (choice < c.radioGroup4.size()) c.radioGroup4[choice]->setChecked(true);
    applyNamingControls();
    showHistory();
    // A folder that cannot be found, such as one on an unplugged drive, is not shown, but the
    // setting keeps it.
    if (QFileInfo(s.Backup_HolderPath).isDir()) c.edit11->setText(s.Backup_HolderPath);
    c.checkBox1->setChecked(s.mskFlg);
    {
        QSignalBlocker block(c.memo3);
        c.memo3->setPlainText(m_hooks.maskLines().join(QLatin1Char('\n')));
    }
    c.button16->setEnabled(false);
    c.button7->setEnabled(false);
    fileListChanged();
}

bool BackupView::viewOn() const {
    return c.dbBackup->isChecked();
}

// Follows the action's checked state and does not change it. To switch the view, trigger the
// action; a direct call only applies the present state again.
void BackupView::DBBackupExecute() {
    m_ctx.setStatus(0, QString());
    m_ctx.setStatus(2, QString());
    // The action is checkable: triggered() has already flipped it.
    const bool on = c.dbBackup->isChecked();
    m_hooks.showRegions(on);
    if (on) {
        m_ctx.viewMode().enter(pv::ui::ViewMode::View::Backup); // sending and list mode end
        m_hooks.showRegions(true); // the list's close showed the message pages again
    } else {
        m_ctx.viewMode().leave(pv::ui::ViewMode::View::List);
    }
}

// Reads the two boxes themselves, not the settings, so it has to run after they have taken their
// new state.
void BackupView::applyNamingControls() {
    const NamingControls n = namingControls(c.checkBox8->isChecked(), c.checkBox9->isChecked());
    c.comboBox2->setEnabled(n.identifier);
    for (QRadioButton* r : c.radioGroup4)
        r->setEnabled(n.delimiter);
    c.dateTimePicker1->setEnabled(n.date);
}

// Rebuilds the box and shows the first history entry, or a blank text when the history is empty.
// Whatever was typed is replaced, so callers update the history first.
void BackupView::showHistory() {
    const QStringList& history = m_hooks.identifierHistory();
    QSignalBlocker block(c.comboBox2);
    c.comboBox2->clear();
    c.comboBox2->addItems(history);
    c.comboBox2->setEditText(history.value(0));
}

// Text that is still there after cleaning joins the history. Text that cleans down to nothing
// removes the row last picked from the drop-down, or row 0 if none was picked yet. The range test
// covers an empty history and a row number left over from a longer one.
void BackupView::confirmIdentifier() {
    QStringList& history = m_hooks.identifierHistory();
    const QString cleaned = cleanedIdentifier(c.comboBox2->currentText());
    if (cleaned.isEmpty()) {
        if (RNK_StrNum >= 0 && RNK_StrNum < history.size()) history.removeAt(RNK_StrNum);
    } else {
        pv::settings::addToHistory(history, cleaned, 20);
    }
    showHistory();
}

// The click has already checked the new button, so refusing the change means checking the stored
// one again.
void BackupView::chooseDelimiter(int index) {
    pv::settings::Settings& s = m_ctx.settings();
    if (c.jvListBox2->count() > 0) {
        // The delimiter of finished copies stays until 完了.
        c.radioGroup4.value(qBound(0, s.rGroup4, 3))->setChecked(true);
        return;
    }
    s.rGroup4 = index;
}

// The delimiter comes from the settings and not from the buttons, because chooseDelimiter may have
// refused a click. The identifier is only trimmed here; runBackup tests whether it can be used.
NamingOptions BackupView::namingOptions() const {
    NamingOptions o;
    o.header = c.checkBox8->isChecked();
    o.footer = c.checkBox9->isChecked();
    o.identifier = c.comboBox2->currentText().trimmed();
    o.delimiter = delimiterForChoice(m_ctx.settings().rGroup4);
    o.date = c.dateTimePicker1->date();
    return o;
}

// The qualified name reaches the free function; a plain maskAllows would find this member first.
bool BackupView::maskAllows(const QString& name, bool folder) const {
    return pv::backup::maskAllows(m_hooks.maskLines(), m_ctx.settings().mskFlg, name, folder);
}

// The after list counts as well, so finished copies still waiting for endBatch have a say in
// whether more files can be chosen.
void BackupView::fileListChanged() {
    const bool enabled = choosingEnabled(m_hooks.listItems().size(), c.jvListBox2->count());
    c.fileSetA->setEnabled(enabled);
    c.fileSetS->setEnabled(enabled);
}

// The list widget is the record of what is to be copied; the paths are read back from its rows.
QStringList BackupView::entries() const {
    QStringList out;
    for (int i = 0; i < c.jvListBox1->count(); ++i)
        out << c.jvListBox1->item(i)->data(kPathRole).toString();
    return out;
}

// Giving the list to the item's constructor appends the row and makes the list its owner. Files of
// the same name from different folders look alike here, and the tooltip tells them apart.
void BackupView::addEntry(const QString& path) {
    auto* item = new QListWidgetItem(QFileInfo(path).fileName(), c.jvListBox1);
    item->setData(kPathRole, path);
    item->setToolTip(path);
}

// Starts over: earlier picks and the rows of finished copies both go before the new rows are
// added.
void BackupView::FileSetAExecute() {
    c.jvListBox1->clear();
    c.jvListBox2->clear();
    for (const QString& path : chooseAll(m_hooks.listItems()))
        addEntry(path);
    if (c.jvListBox1->count() > 0)
        c.button16->setEnabled(true);
    else
        pv::app::prompt().information(c.window, kNothingToChoose);
}

// Adds the browser's selected item if chooseOne accepts it. A limit message ends the call;
// otherwise the panel text goes to status panel 2, even when nothing was added.
void BackupView::FileSetSExecute(bool fromDoubleClick) {
    if (m_hooks.listItems().isEmpty()) return;
    const auto item = m_hooks.selectedItem();
    if (!item) return;
    m_ctx.setStatus(0, QString());
    m_ctx.setStatus(2, QString());
    // This is a copy of the paths; the visible list grows only through addEntry below.
    QStringList list = entries();
    const SingleChoice choice = chooseOne(list, *item);
    if (!choice.limitMessage.isEmpty()) {
        pv::app::prompt().information(c.window, choice.limitMessage);
        return;
    }
    if (choice.added) {
        addEntry(item->path);
        c.button16->setEnabled(true);
    }
    QString text = choice.panelText;
    if (fromDoubleClick && !text.isEmpty())
        text += QStringLiteral(" ( ") + item->path + QStringLiteral(" )");
    m_ctx.setStatus(2, text);
}

// Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a separate list,
// so the deletions do not disturb the walk over it.
void BackupView::removeSelectedEntries() {
    qDeleteAll(c.jvListBox1->selectedItems());
}

void BackupView::clearEntries() {
    c.jvListBox1->clear();
    c.button16->setEnabled(false);
}

// Does nothing while a batch is running or when no row is listed. The naming options and the
// folder are read once and kept in the Run, so changing those controls during the batch does not
// affect later rows.
void BackupView::runBackup() {
    if (m_run || c.jvListBox1->count() == 0) return;
    BatchSettings settings{namingOptions(), m_ctx.settings().Backup_HolderPath};
    if (auto r = checkBackupFolder(settings.backupFolder); !r) {
        pv::app::prompt().error(c.window, pv::app::errorText(r.errorValue()));
        return;
    }
    // The identifier is used as part of the name only with the header on, so it is not tested
    // otherwise.
    if (settings.naming.header && !isPlainIdentifier(settings.naming.identifier)) {
        pv::app::prompt().error(c.window, kIdentifierNotPlain);
        return;
    }
    // Emptied only after the checks, so a refused start leaves lastSummary as it was.
    m_summary = {};
    // count keeps the number of rows at the start, because copied rows leave the list and its own
    // count shrinks.
    m_run = Run{settings, findNbackupTool(), c.jvListBox1->count(), 0, 0, {}};
    c.button16->setEnabled(false);
    nextEntry();
}

// Walks the rows until one needs copying, starts that copy and returns; copyDone calls in again.
// index is a row and pos counts visits, and they drift apart. With rows A, B and C, copying A
// removes it and index stays 0, skipping B moves index to 1, and C is then found at row 1, while
// pos has gone 0, 1, 2.
void BackupView::nextEntry() {
    Run& run = *m_run;
    while (run.index < c.jvListBox1->count()) {
        const QString source = c.jvListBox1->item(run.index)->data(kPathRole).toString();
        run.plan = planEntry(source, run.settings);
        const int pos = run.pos++;
        // Yes turns the plan into a copy. Any other answer leaves the step as it is, and the row
        // is skipped below with the reason for that step.
        if (run.plan.step == PlanStep::AskOverwrite &&
            pv::app::prompt().question(c.window,
                                       kOverwriteQuestion + QStringLiteral("\r\n") +
                                           QDir::toNativeSeparators(run.plan.destination),
                                       pv::app::Answer::No) == pv::app::Answer::Yes)
            run.plan.step = PlanStep::Copy;
        if (run.plan.step != PlanStep::Copy) {
            m_summary.skip(run.plan, skipReason(run.plan.step));
            if (run.plan.step != PlanStep::SourceMissing)
                m_ctx.setStatus(2, progressText(pos, run.count));
            // A skipped row stays in the list, so index has to move past it.
            ++run.index;
            continue;
        }
        // The copy of this entry runs on a worker; the window stays responsive.
        m_cancel = std::make_shared<std::atomic<bool>>(false);
        auto result = std::make_shared<Result<void>>();
        // Fetched before the thread starts, so the worker gets its own copy and does not have to
        // reach into the session.
        const DatabaseAccess access = m_ctx.session().backupAccess(source);
        const EntryPlan plan = run.plan;
        const QString tool = run.nbackup;
        // The worker shares ownership of this entry's flag, so the flag it reads stays valid when
        // m_cancel is replaced for the next entry.
        auto cancel = m_cancel;
        // Becomes null if the bar is destroyed before a queued update runs.
        QPointer<QProgressBar> bar = c.progress;
        CopyHooks hooks;
        hooks.cancelled = [cancel] { return cancel->load(); };
        // What the copy repaired (a freeze or temporary copies left by a run that died) is
        // said in the batch's closing message.
        hooks.note = [this](const QString& note) {
            // m_summary belongs to this object's thread, so the note is queued and not added from
            // the worker. It is posted before the thread's finished signal, so it is in the
            // summary by the time copyDone runs.
            QMetaObject::invokeMethod(
                this, [this, note] { m_summary.notes << note; }, Qt::QueuedConnection);
        };
        hooks.progress = [this, bar](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(
                this,
                [bar, done, total] {
                    if (!bar) return;
                    // The bar counts in thousandths, because the byte counts of large files do not
                    // fit its int range. 3,000,000,000 of 4,000,000,000 bytes shows as 750, and a
                    // total of 0 shows as full.
                    bar->setMaximum(1000);
                    bar->setValue(total > 0 ? int(done * 1000 / total) : 1000);
                },
                Qt::QueuedConnection);
        };
        if (c.progress) {
            c.progress->setValue(0);
            c.progress->setVisible(true);
        }
        if (c.cancelButton) c.cancelButton->setVisible(true);
        // Captures by value: the thread outlives this call, so references to the locals would
        // dangle. The result is shared with the handler below, which reads it only after the copy
        // has ended.
        m_worker = QThread::create([=] { *result = copyPlannedEntry(plan, access, tool, hooks); });
        // m_worker is cleared before copyDone, because copyDone may start the next thread and
        // store it there. The old thread object is left to the event loop to delete.
        connect(m_worker, &QThread::finished, this, [this, result, pos] {
            m_worker->deleteLater();
            m_worker = nullptr;
            m_ctx.setStatus(2, progressText(pos, m_run->count));
            copyDone(*result);
        });
        m_worker->start();
        return;
    }
    finishRun();
}

// On success the row moves to the after list and index stays, since the next row has slid into its
// place. On failure the row is kept and index passes it.
void BackupView::copyDone(const Result<void>& result) {
    Run& run = *m_run;
    if (result) {
        // takeItem hands the item over to the caller, hence the delete.
        delete c.jvListBox1->takeItem(run.index);
        c.jvListBox2->addItem(run.plan.target);
        m_summary.copied << run.plan.target;
    } else {
        m_summary.failed.append({run.plan.source, result.error()});
        ++run.index;
        // A failure with the flag set counts as the user's cancel and ends the batch, leaving the
        // later rows unvisited. After any other failure the next row is tried.
        if (m_cancel && *m_cancel) {
            finishRun();
            return;
        }
    }
    nextEntry();
}

// The reset destroys the Run that nextEntry and copyDone hold by reference, so neither may touch
// it after this call.
void BackupView::finishRun() {
    m_run.reset();
    if (c.progress) c.progress->setVisible(false);
    if (c.cancelButton) c.cancelButton->setVisible(false);
    if (m_hooks.refreshList) m_hooks.refreshList();
    fileListChanged();
    c.button7->setEnabled(true);
    // Rows that were skipped, failed or not reached are still listed and can be run again.
    c.button16->setEnabled(c.jvListBox1->count() > 0);
    QString text = m_summary.text();
    for (const auto& [source, why] : m_summary.skipped)
        text += QStringLiteral("\r\nスキップ: %1 (%2)").arg(QFileInfo(source).fileName(), why);
    for (const auto& [source, why] : m_summary.failed)
        text += QStringLiteral("\r\n失敗: %1 (%2)").arg(QFileInfo(source).fileName(), why);
    for (const QString& note : m_summary.notes)
        text += QStringLiteral("\r\n") + note;
    // A batch with nothing to explain is reported in the status panel alone. A skip or a note
    // brings up a message, and a single failure makes it an error.
    if (m_summary.skipped.isEmpty() && m_summary.failed.isEmpty() && m_summary.notes.isEmpty())
        m_ctx.setStatus(2, m_summary.text());
    else if (m_summary.failed.isEmpty())
        pv::app::prompt().information(c.window, text);
    else
        pv::app::prompt().error(c.window, text);
    Q_EMIT batchFinished();
}

// Only raises the flag. The copy learns of it through its cancelled hook, and the lists and
// buttons change later, when the thread has finished.
void BackupView::cancelCopy() {
    if (m_cancel) *m_cancel = true;
}

// Emptying the after list also lets chooseDelimiter accept a change again. The choosing actions
// are off until fileListChanged next decides.
void BackupView::endBatch() {
    c.fileSetA->setEnabled(false);
    c.fileSetS->setEnabled(false);
    c.button16->setEnabled(false);
    c.button7->setEnabled(false);
    c.jvListBox1->clear();
    c.jvListBox2->clear();
    if (m_hooks.closeListing) m_hooks.closeListing();
    m_ctx.setStatus(0, QString());
    m_ctx.setStatus(2, QString());
}

void BackupView::updateMemoVisibility() {
    if (!c.maskPanel) return;
    // The options scroll when the page is low, so the memo always keeps its few lines (a
    // height rule on the mask panel alone hid it on every common screen).
    c.memo3->setVisible(true);
}

// Enter in the identifier box is swallowed after it is handled; the other events watched here are
// passed on as well.
bool BackupView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == c.maskPanel && event->type() == QEvent::Resize) updateMemoVisibility();
    // While the window is torn down the combo box goes before this part: once it is gone,
    // or only its QWidget half is left (its own destructor has run), leave it alone.
    QComboBox* combo =
        m_idBox ? qobject_cast<QComboBox*>(static_cast<QObject*>(m_idBox.data())) : nullptr;
    if (!combo) return QObject::eventFilter(watched, event);
    if (watched == combo->lineEdit() || watched == combo) {
        if (event->type() == QEvent::KeyPress) {
            const auto key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                confirmIdentifier();
                return true; // Enter is consumed
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            confirmIdentifier();
        } else if (event->type() == QEvent::FocusOut && watched == combo->lineEdit()) {
            // Leaving the field stores the text without the cleaning that Enter applies. A blank
            // text is ignored here, whereas on Enter it removes the picked history row.
            const QString text = combo->currentText();
            if (!text.trimmed().isEmpty()) {
                pv::settings::addToHistory(m_hooks.identifierHistory(), text, 20);
                showHistory();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pv::backup
