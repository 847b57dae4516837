// The search in the main window under the offscreen platform: DBSelect opens the dialog over
// the stored list, OK narrows the list to the matching messages, Cancel keeps the list.
#include "EmlBuilder.h"
#include "OffscreenApplication.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "WholeWindowTest.h"
#include "WindowTestFolders.h"
#include "app/MainWindow.h"
#include "app/prompt/Prompt.h"
#include "app/search/SearchDialog.h"
#include "app/storedlist/StoredListPresenter.h"
#include "core/store/MessageStore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <functional>

using namespace pv::app;
using pv::store::ListField;
using pvtest::ScriptedPrompt;
using pvtest::writeFile;

namespace {

// The id goes into the subject as well, so <a@x> gets the subject "subject <a@x>". The body is
// handed over as bytes and declared as UTF-8, so callers pass UTF-8 text.
QByteArray eml(const QByteArray& id, const QByteArray& date, const QByteArray& body) {
    pvtest::EmlBuilder b;
    return b.header("Message-Id", id)
        .header("Date", date)
        .header("From", "Sender <s@example.com>")
        .header("To", "Me <me@example.com>")
        .header("Subject", "subject " + id)
        .body("text/plain; charset=utf-8", body)
        .build();
}

// Runs work on the search dialog once it is shown modally.
void whenDialogShows(const std::function<void(TDBSelectFrm&)>& work) {
    // Call this before triggering the action: trigger() does not return while the modal dialog is
    // open, and the queued timer fires inside the dialog's own event loop. work is captured by
    // value because this function has returned by then.
    QTimer::singleShot(0, [work] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w);
                d && d->objectName() == "TDBSelectFrm" && d->isVisible()) {
                // qobject_cast has only proved a QDialog. The downcast to TDBSelectFrm rests on
                // the object name checked above.
                work(*static_cast<TDBSelectFrm*>(d));
                return;
            }
        }
        // QFAIL records the failure and leaves this lambda only. The test function itself goes on
        // after its trigger() call.
        QFAIL("the search dialog did not show");
    });
}

} // namespace

// Runs the search against a real window and an embedded database. The three searches in the test
// build on each other: each one starts from the list and the dialog values the one before left
// behind, so their order matters.
class SearchWindowTest : public QObject {
    Q_OBJECT
private:
    // Filled by startWholeWindowTest() in init(). The tests dereference it, so it has to be set
    // before they run.
    std::unique_ptr<pvtest::WindowTestFolders> m_folders;
    ScriptedPrompt m_prompt;
    QString user() const { return m_folders->user(); }

    QStringList listed(TFrmPostvault& w) {
        auto& model = w.storedList().model();
        // QVERIFY returns without a value on failure, which a function returning QStringList
        // cannot do, so it sits in a void lambda. A failed fetch is recorded, but the loop below
        // still runs.
        [&] { QVERIFY(model.fetchAll().ok()); }();
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r)
            ids << model.textAt(r, ListField::MESSAGE_ID);
        return ids;
    }

private slots:
    void initTestCase() {
        // Fixes the local zone before a window exists. Otherwise the day a mail falls on would
        // depend on the machine: <c@x> at 23:59:59 UTC on 6 March is already 7 March in a zone
        // east of UTC.
        qputenv("TZ", "UTC");
        tzset();
    }
    void init() {
        // An embedded database, created in the data folder at the first start.
        QVERIFY2(pvtest::startWholeWindowTest(m_folders, m_prompt,
                                              QStringLiteral("test_searchwindow.ini")),
                 qPrintable(m_folders->error()));
    }
    // Runs after a failed test too, so the application does not keep a pointer to m_prompt beyond
    // the test.
    void cleanup() { setPrompt(nullptr); }

    void okNarrowsTheListAndCancelKeepsIt() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        QVERIFY(db.isOpen());
        // Each mail probes one condition of the first search: <a@x> meets them all, <b@x> lacks
        // the keyword, <c@x> has it with a capital Z in the last second of the end date, and <d@x>
        // lies one day past it.
        const struct {
            QByteArray id, date, body;
        } mails[] = {
            {"<a@x>", "Mon, 04 Mar 2024 10:00:00 +0000", "about the zebrafish tank"},
            {"<b@x>", "Tue, 05 Mar 2024 10:00:00 +0000", "nothing to see"},
            {"<c@x>", "Wed, 06 Mar 2024 23:59:59 +0000", "Zebrafish and 稟議書"},
            {"<d@x>", "Thu, 07 Mar 2024 08:00:00 +0000", "zebrafish again, 稟議書も"},
        };
        for (const auto& m : mails) {
            // mid(1, 1) takes the letter after the angle bracket, so <a@x> is written to a.eml.
            const QString path =
                writeFile(m_folders->path(QString::fromLatin1(m.id.mid(1, 1)) + ".eml"),
                          eml(m.id, m.date, m.body));
            // What gets stored is the window's current record, so the mail has to be shown before
            // DBUpdateExecute() and cleared only after it.
            w.ShowEmlMessage(path);
            auto rep = pv::store::DBUpdateExecute(db, w.record(), {});
            QVERIFY2(rep.result.ok(), qPrintable(rep.result.message));
            w.ClearMessageView();
        }
        w.action(QStringLiteral("DBConnect"))->trigger();
        QVERIFY(w.storedList().listOpen());
        QCOMPARE(listed(w).size(), 4);

        whenDialogShows([](TDBSelectFrm& d) {
            d.controls().DateTimePicker1->setDate(QDate(2024, 3, 1));
            d.controls().DateTimePicker2->setDate(QDate(2024, 3, 6));
            d.controls().Memo1->setPlainText(QStringLiteral("zebrafish"));
            d.controls().BitBtn1->click();
        });
        // With pv.search switched on, the way the search went is logged, never its keyword.
        static QStringList logged;
        logged.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("pv.search.debug=true"));
        // A message handler is a plain function pointer, so the lambda can capture nothing. That
        // is why the collected lines live in a static list, which is emptied first.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (QByteArray(context.category) == "pv.search") logged << text;
            });
        w.action(QStringLiteral("DBSelect"))->trigger();
        // The handler and the filter rules are restored before the checks, because a failing check
        // returns from the test and would leave both in place.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        // One search logs one line. Either way of searching is accepted here.
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().startsWith("index:") || logged.first().startsWith("scan:"),
                 qPrintable(logged.first()));
        QVERIFY(!logged.first().contains("zebrafish"));
        // The last day is included whole; the case of the keyword counts.
        QCOMPARE(listed(w), QStringList{"<a@x>"});
        // OK also stores the start date, as text with slashes.
        QCOMPARE(w.parameters().value(QStringLiteral("FromDate")).value_or(QString()),
                 QStringLiteral("2024/03/01"));

        // The dialog comes back with the last keyword. Moving the end date from 6 to 31 March
        // brings <d@x> into the range.
        whenDialogShows([](TDBSelectFrm& d) {
            QCOMPARE(d.controls().Memo1->toPlainText(), QStringLiteral("zebrafish"));
            d.controls().DateTimePicker2->setDate(QDate(2024, 3, 31));
            d.controls().Memo1->setPlainText(QStringLiteral("稟議書"));
            d.controls().BitBtn1->click();
        });
        w.action(QStringLiteral("DBSelect"))->trigger();
        // The later mail comes first: 7 March before 6 March.
        QCOMPARE(listed(w), (QStringList{"<d@x>", "<c@x>"}));

        // Both values differ from the accepted ones, so a Cancel that applied them would change
        // the list or the stored date.
        whenDialogShows([](TDBSelectFrm& d) {
            d.controls().DateTimePicker1->setDate(QDate(2020, 1, 1));
            d.controls().Memo1->setPlainText(QString());
            d.controls().BitBtn2->click();
        });
        w.action(QStringLiteral("DBSelect"))->trigger();
        QCOMPARE(listed(w), (QStringList{"<d@x>", "<c@x>"}));
        QCOMPARE(w.parameters().value(QStringLiteral("FromDate")).value_or(QString()),
                 QStringLiteral("2024/03/01"));
        QVERIFY(!w.action(QStringLiteral("DBSelect"))->isChecked());
    }
};

PV_WINDOW_TEST_MAIN(SearchWindowTest)
#include "SearchWindowTest.moc"
