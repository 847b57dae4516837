/*
 * Runs a mail import on a worker thread and shows its course and outcome in a dialog. startImport
 * creates the thread; its progress reports reach showProgress as queued calls, and its finished
 * signal leads to finish, which joins the thread, takes over the result and reports it. A non-null
 * m_thread is the mark of a running import that the other methods test, and it is set and cleared
 * on the GUI thread. While a run is going, m_cancelled is the flag both threads share, and
 * m_result belongs to the worker until it has been joined.
 */
#include "app/bulkimport/BulkImportDialog.h"
#include "core/shell/LogCategories.h"

#include "app/session/Session.h"
#include "core/settings/Settings.h"

#include "app/prompt/Prompt.h"
#include "core/import/ImportLog.h"
#include "core/import/MailProfiles.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace pv::bulkimport {

using namespace pv::import;

namespace {

// Hands the widget back so that creating, naming and storing it fit in one expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A negative time means that no estimate exists and gives dashes. Adding 0.5 before the cut to
// whole seconds rounds to the nearest one: 3725.6 becomes 3726 and is shown as "1:02:06". The
// hours are not padded.
QString clockText(double seconds) {
    if (seconds < 0) return QStringLiteral("--:--");
    const qint64 s = qint64(seconds + 0.5);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The form depends on what is known: a non-null place gives file, place and item number, a message
// number above 0 gives file and number, and otherwise the file name stands alone.
QString placeText(const ImportRefusal& r) {
    if (!r.place.isNull())
        return QStringLiteral("%1 (%2 の %3 件目)").arg(r.file, r.place).arg(r.message);
    return r.message > 0 ? QStringLiteral("%1 (%2 通目)").arg(r.file).arg(r.message) : r.file;
}

} // namespace

BulkImportDialog::BulkImportDialog(const BulkImportControls& controls, pv::ui::PartContext& context,
                                   BulkImportHooks hooks)
    : QDialog(controls.window), m_controls(controls), m_ctx(context), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("BulkImportDialog"));
    setWindowTitle(QStringLiteral("フォルダーから一括取り込み"));
    resize(720, 520);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("取り込み元の候補 (Thunderbird のメールフォルダー):")));
    m_startPoints = named(new QListWidget, "BulkImportStartPoints");
    layout->addWidget(m_startPoints, 1);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("取り込み元:")));
    m_path = named(new QLineEdit, "BulkImportPath");
    pathRow->addWidget(m_path, 1);
    m_chooseFolder =
        named(new QPushButton(QStringLiteral("フォルダーを選ぶ…")), "BulkImportChooseFolder");
    m_chooseMbox = named(new QPushButton(QStringLiteral("mbox / .pstファイルを選ぶ…")),
                         "BulkImportChooseMbox");
    pathRow->addWidget(m_chooseFolder);
    pathRow->addWidget(m_chooseMbox);
    layout->addLayout(pathRow);

    auto* runRow = new QHBoxLayout;
    m_progress = named(new QProgressBar, "BulkImportProgress");
    // The bar counts thousandths, not bytes, because byte totals can exceed the int range of
    // QProgressBar. showProgress scales to the same 1000.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_start = named(new QPushButton(QStringLiteral("取り込み開始")), "BulkImportStart");
    m_cancel = named(new QPushButton(QStringLiteral("中止")), "BulkImportCancel");
    m_close = named(new QPushButton(QStringLiteral("閉じる")), "BulkImportClose");
    runRow->addWidget(m_progress, 1);
    runRow->addWidget(m_start);
    runRow->addWidget(m_cancel);
    runRow->addWidget(m_close);
    layout->addLayout(runRow);
    m_status = named(new QLabel, "BulkImportStatus");
    layout->addWidget(m_status);
    m_summaryView = named(new QPlainTextEdit, "BulkImportSummary");
    m_summaryView->setReadOnly(true);
    layout->addWidget(m_summaryView, 2);

    // The list and both choosers only write into m_path. The start button reads nothing else, so a
    // typed path is treated like a picked one.
    connect(m_startPoints, &QListWidget::currentTextChanged, m_path, &QLineEdit::setText);
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] {
        const QString folder = app::prompt().existingFolder(
            this, QStringLiteral("取り込むフォルダーを選んでください"), m_path->text());
        if (!folder.isEmpty()) m_path->setText(folder);
    });
    connect(m_chooseMbox, &QPushButton::clicked, this, [this] {
        int filter = 0;
        const QString file = app::prompt().openFileName(
            this,
            QStringLiteral("取り込む mbox ファイルまたは Outlook データファイルを選んでください"),
            m_path->text(),
            QStringLiteral("すべてのファイル (*);;Outlook データファイル (*.pst *.ost)"), &filter);
        if (!file.isEmpty()) m_path->setText(file);
    });
    connect(m_start, &QPushButton::clicked, this, [this] {
        const QString path = m_path->text().trimmed();
        if (path.isEmpty()) {
            app::prompt().error(this,
                                QStringLiteral("取り込むフォルダーまたはファイルを選んでください"));
            return;
        }
        // Catches a mistyped path before a thread is started; startImport itself only refuses an
        // empty list.
        if (!QFileInfo::exists(path)) {
            app::prompt().error(
                this, QStringLiteral("ファイルまたはフォルダーがありません: %1").arg(path));
            return;
        }
        startImport({path});
    });
    connect(m_cancel, &QPushButton::clicked, this, &BulkImportDialog::cancelImport);
    // Goes through the overridden reject, so the button waits for a running import just as Esc
    // does.
    connect(m_close, &QPushButton::clicked, this, &BulkImportDialog::reject);
    if (m_controls.action)
        connect(m_controls.action, &QAction::triggered, this, &BulkImportDialog::openDialog);
    setRunning(false);
}

BulkImportDialog::~BulkImportDialog() {
    // The worker reaches members through this, so it must be joined before they are destroyed. The
    // flag is set first because wait() blocks until runImport returns. Calls still queued for this
    // object are dropped by Qt, so finish does not run for such an import.
    if (m_thread) { // the window closes during an import: stop it, keep what was committed
        m_cancelled = true;
        m_thread->wait();
        delete m_thread;
    }
}

// The list is rebuilt at each opening, so folders created since the last time appear. show() does
// not block, and a second call brings the open dialog to the front.
void BulkImportDialog::openDialog() {
    m_startPoints->clear();
    const QString home = m_hooks.homeFolder ? m_hooks.homeFolder() : QDir::homePath();
    QStringList points = thunderbirdMailFolders(home);
    const QString maildir = QDir(home).filePath(QStringLiteral("Maildir"));
    if (QFileInfo(maildir).isDir()) points << maildir;
    m_startPoints->addItems(points);
    show();
    raise();
    activateWindow();
}

void BulkImportDialog::setRunning(bool running) {
    m_start->setEnabled(!running);
    m_chooseFolder->setEnabled(!running);
    m_chooseMbox->setEnabled(!running);
    m_startPoints->setEnabled(!running);
    m_path->setEnabled(!running);
    m_cancel->setEnabled(running);
}

bool BulkImportDialog::startImport(const QStringList& paths) {
    if (m_thread || paths.isEmpty()) return false;
    m_cancelled = false;
    // Only the worker's slot is emptied. m_summary keeps the previous run's outcome until finish
    // replaces it.
    m_result.reset();
    m_summaryView->clear();
    m_progress->setValue(0);
    m_status->setText(QStringLiteral("取り込みの準備をしています…"));
    m_ctx.setStatus(2, QStringLiteral("一括取り込み中です"));
    setRunning(true);

    // Everything the worker needs from m_ctx is fetched here on the GUI thread and captured by
    // value, so the thread itself does not touch the context.
    const store::ConnectionParams params = m_ctx.session().connectionParams();
    ImportOptions options;
    options.mailAccounts = m_ctx.parameters().mailAccounts();
    m_thread = QThread::create([this, params, paths, options] {
        ImportHooks hooks;
        hooks.cancelled = [this] { return m_cancelled.load(); };
        // The hook is called from within runImport on the worker, while showProgress changes
        // widgets, so the report is posted to the GUI thread. p is copied because the posted call
        // runs after the hook may have returned.
        hooks.progress = [this](const ImportProgress& p) {
            QMetaObject::invokeMethod(
                this, [this, p] { showProgress(p); }, Qt::QueuedConnection);
        };
        m_result = runImport(params, paths, options, hooks);
    });
    // Connected before start(), so that even a very short run cannot end unnoticed. Queued
    // delivery makes finish run on the GUI thread.
    connect(m_thread, &QThread::finished, this, &BulkImportDialog::finish, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

// Only asks for the stop. m_thread stays set until finish has run, so a new start is still refused
// in the meantime.
void BulkImportDialog::cancelImport() {
    if (!m_thread) return;
    m_cancelled = true;
    m_status->setText(QStringLiteral("中止しています…(取り込み済みのメールは残ります)"));
}

void BulkImportDialog::reject() {
    if (m_thread) {
        cancelImport();
        // The dialog must stay until the worker has ended; finish sees this flag and closes it
        // then.
        m_closeWhenDone = true;
        return;
    }
    QDialog::reject();
}

void BulkImportDialog::showProgress(const ImportProgress& p) {
    if (!m_thread) return; // a late report of a run that has ended
    // Without a known total the bar stays where it is. With 5 MB of 20 MB done it is set to 250 of
    // 1000.
    if (p.bytesTotal > 0)
        m_progress->setValue(int(1000.0 * double(p.bytesDone) / double(p.bytesTotal)));
    // Reports may still arrive after a cancel; they may move the bar but must not overwrite the
    // "stopping" text.
    if (m_cancelled) return;
    m_status->setText(QStringLiteral("%1 件 (%2 件/秒、残り %3)")
                          .arg(p.counts.messages())
                          .arg(p.messagesPerSecond(), 0, 'f', 0)
                          .arg(clockText(p.secondsLeft())));
}

QStringList BulkImportDialog::summaryText(const ImportSummary& s) {
    QStringList lines;
    // The fatal line has to stay first, because finish shows lines.first() in its error prompt.
    if (s.fatal) {
        lines << QStringLiteral("取り込みできませんでした: %1").arg(s.fatal->message);
    }
    lines << QStringLiteral("新規 %1 件、更新 %2 件、変更なし %3 件、取り込めなかったもの %4 "
                            "件、対象外の項目 %5 件")
                 .arg(s.counts.stored)
                 .arg(s.counts.updated)
                 .arg(s.counts.unchanged)
                 .arg(s.counts.refused)
                 .arg(s.counts.skipped);
    if (s.counts.withoutMessageId > 0)
        lines << QStringLiteral("Message-ID なし: %1 件 (内容から作った ID で保存)")
                     .arg(s.counts.withoutMessageId);
    for (const auto& [where, count] : s.pstFolders)
        lines << QStringLiteral("フォルダー %1 の %2: %3 件")
                     .arg(where.first, where.second)
                     .arg(count);
    for (const QString& note : s.notes)
        lines << note;
    if (s.cancelled)
        lines << cancelledLine(s)
              << QStringLiteral("(それまでに取り込んだメールは保存されています)");
    for (const ImportRefusal& r : s.refusals)
        lines << QStringLiteral("取り込めませんでした: %1: %2").arg(placeText(r), r.reason);
    for (const ImportRefusal& r : s.skips)
        lines << QStringLiteral("取り込みませんでした: %1: %2").arg(placeText(r), r.reason);
    return lines;
}

void BulkImportDialog::finish() {
    if (!m_thread) return;
    // QThread emits finished just before the thread really ends, so it is joined here before being
    // deleted.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_summary = std::move(m_result);
    // A moved-from optional still counts as filled, so it is emptied explicitly.
    m_result.reset();
    setRunning(false);
    if (!m_summary) return;
    qCDebug(pv::log::import) << "bulk import ended: stored" << m_summary->counts.stored << "updated"
                             << m_summary->counts.updated << "cancelled" << m_summary->cancelled;
    if (m_summary->fatal) qCWarning(pv::log::import) << "bulk import:" << m_summary->fatal->message;
    QStringList lines = summaryText(*m_summary);
    // Without a data folder no log is written. The line about the log is added only to the
    // displayed text, after the summary has been passed on.
    if (const QString folder = m_ctx.dataFolder(); !folder.isEmpty()) {
        auto log = appendImportLog(folder, *m_summary);
        lines << (log ? QStringLiteral("ログ: %1").arg(log.value())
                      : QStringLiteral("ログを書き込めませんでした: %1").arg(log.error()));
    }
    m_summaryView->setPlainText(lines.join(QLatin1Char('\n')));
    // The bar is filled after a cancelled or failed run too: it marks the end, and the status text
    // tells the outcome. A fatal error takes precedence over a cancel there.
    m_progress->setValue(m_progress->maximum());
    const QString done = m_summary->fatal ? QStringLiteral("一括取り込みができませんでした")
                         : m_summary->cancelled ? QStringLiteral("一括取り込みを中止しました")
                                                : QStringLiteral("一括取り込みが完了しました");
    m_status->setText(done);
    m_ctx.setStatus(2, done);
    // Updates count as well as new messages: 0 stored and 3 updated calls the hook, while a run
    // with only unchanged messages does not.
    if (m_summary->counts.stored + m_summary->counts.updated > 0 && m_hooks.imported)
        m_hooks.imported();
    if (m_summary->fatal) app::prompt().error(this, lines.first());
    // At this point running() is already false and lastSummary() holds this run, so receivers can
    // read both.
    Q_EMIT importFinished();
    if (m_closeWhenDone) {
        // Cleared so that the dialog, when opened again, does not close itself after its next run.
        m_closeWhenDone = false;
        QDialog::reject();
    }
}

} // namespace pv::bulkimport
