// The search dialog TDBSelectFrm over scripted hooks in an offscreen window.
#include "PartTestContext.h"
#include "Screenshot.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"

#include "app/search/SearchDialog.h"
#include "core/base/TextCodec.h"
#include "core/settings/SideFiles.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using pv::app::SearchDialogHooks;
using pv::app::TDBSelectFrm;

namespace {

// The hooks capture this, so a harness has to outlive every dialog built from it. Tests that need
// the dialog destroyed first put it in an inner block.
struct Harness {
    QTemporaryDir dir;
    pvtest::ScriptedPrompt prompt;
    pvtest::PartTestContext context;
    // Read each time the hook is called, so a test sets it before it builds the form.
    int dpi = 96;
    // Holds the filter of the latest search and stays empty until one runs, so applyCount is
    // asserted before it is dereferenced.
    std::optional<pv::search::SearchFilter> applied;
    int applyCount = 0;

    // The dialog reaches its folder and its prompts through the context, so both are pointed at
    // this harness's own: side files land in the temporary folder and messages are recorded in
    // prompt.
    Harness() {
        context.data = dir.path();
        context.prompter = &prompt;
    }
    // A parameter-list row by name, as the dialog reads and writes it.
    QString param(const char* name) { return context.parameter(QString::fromLatin1(name)); }
    void setParam(const char* name, const QString& value) {
        context.setParameter(QString::fromLatin1(name), value);
    }
    // The join choice as the context keeps it; 1 stands for "and", as the search with RadioAnd
    // checked shows.
    int join() { return context.values.DSelRGIdx; }

    SearchDialogHooks hooks() {
        SearchDialogHooks h;
        h.screenDpi = [this] { return dpi; };
        // A fixed day, so the default range comes out as 2024/04/20 to 2024/05/20 on every run.
        h.today = [] { return QDate(2024, 5, 20); };
        // Only records the call; no database is involved, so applyCount tells whether a click or
        // key really searched.
        h.applyFilter = [this](const pv::search::SearchFilter& f) {
            applied = f;
            ++applyCount;
        };
        return h;
    }
    // Same folder as context.data, so a file written here before the form is built is one the
    // dialog reads.
    QString side(const QString& name) const { return dir.filePath(name); }
};

// Top to bottom, which in the history boxes means newest first.
QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// setEditText sends no key event, so the End key supplies the key-down without changing the text.
// Without it a Return following an earlier one would search instead of reaching the history.
void typeAndEnter(QComboBox* box, const QString& text) {
    box->setEditText(text);
    QTest::keyClick(box->lineEdit(), Qt::Key_End); // a key-down: OK is no longer the default
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

TEST(SearchDialog, HistoryRulesOfTheSenderBox) {
    Harness t;
    TDBSelectFrm form(t.context, t.hooks());
    form.showParameters();
    QComboBox* box = form.controls().ComboBox2;

    // Inner blanks go as well as outer ones: " a b " is stored and shown as "ab".
    typeAndEnter(box, QStringLiteral(" a b "));
    EXPECT_EQ(items(box), QStringList{"ab"});
    EXPECT_EQ(box->currentText(), QStringLiteral("ab"));
    EXPECT_TRUE(form.controls().BitBtn1->isDefault()); // a second Enter would search

    // Text already in the history gives no second entry.
    typeAndEnter(box, QStringLiteral("ab"));
    EXPECT_EQ(items(box), QStringList{"ab"});

    // With "ab" already there this makes 21 entries against a limit of 20, so the bottom one,
    // "ab", drops off and s20 ends on top.
    for (int i = 1; i <= 20; ++i)
        typeAndEnter(box, QStringLiteral("s%1").arg(i));
    ASSERT_EQ(box->count(), 20);
    EXPECT_EQ(box->itemText(0), QStringLiteral("s20"));
    EXPECT_FALSE(items(box).contains(QStringLiteral("ab"))); // the oldest went out

    // Enter on an empty box deletes the newest entry when none was chosen...
    typeAndEnter(box, QString());
    // s20 was deleted, leaving 19 entries, s19 down to s1.
    EXPECT_EQ(box->itemText(0), QStringLiteral("s19"));
    // ...and the one last chosen from the list otherwise.
    emit box->activated(2);
    // The signal is sent by hand, as if the third row had been picked. With s19, s18 and s17 on
    // top that row is s17; removing it takes the count from 19 to 18.
    const QString chosen = box->itemText(2);
    typeAndEnter(box, QString());
    EXPECT_FALSE(items(box).contains(chosen));
    EXPECT_EQ(box->count(), 18);

    // A double click works like Enter (blanks removed).
    box->setEditText(QStringLiteral("x y"));
    QTest::mouseDClick(box->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(box->itemText(0), QStringLiteral("xy"));

    // The second Enter right after the first searches.
    typeAndEnter(box, QStringLiteral("zz"));
    // No End key this time: the Return inside typeAndEnter made OK the default button, and no
    // other key-down has undone that.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(t.applyCount, 1);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Three forms share one harness, so parameters and applyCount carry over from block to block.
TEST(SearchDialog, CancelPutsTheOpeningValuesBackAndOkSearches) {
    Harness t;
    t.setParam("FromDate", QStringLiteral("2024/01/05"));
    t.setParam("ToDate", QStringLiteral("2024/02/06"));
    t.setParam("Subject", QStringLiteral("abc"));
    {
        TDBSelectFrm form(t.context, t.hooks());
        form.showParameters();
        const auto& c = form.controls();
        EXPECT_EQ(c.DateTimePicker1->date(), QDate(2024, 1, 5));
        EXPECT_EQ(c.ComboBox2->currentText(), QString()); // "Dummy Data" is unset
        c.DateTimePicker1->setDate(QDate(2023, 1, 1));
        c.DateTimePicker2->setDate(QDate(2023, 12, 31));
        c.ComboBox1->setEditText(QStringLiteral("changed"));
        // storeParameters runs after the cancel on purpose: it must write the opening values, not
        // the edited ones still set a moment ago.
        c.BitBtn2->click();
        form.storeParameters();
    }
    EXPECT_EQ(t.param("FromDate"), QStringLiteral("2024/01/05"));
    EXPECT_EQ(t.param("ToDate"), QStringLiteral("2024/02/06"));
    EXPECT_EQ(t.param("Subject"), QStringLiteral("abc"));
    EXPECT_EQ(t.applyCount, 0);

    // Unset dates: the last month up to today.
    t.setParam("FromDate", pv::kDummyData);
    // Text that does not parse as a date counts as unset, just like the marker value in FromDate.
    t.setParam("ToDate", QStringLiteral("not a date"));
    {
        TDBSelectFrm form(t.context, t.hooks());
        form.showParameters();
        EXPECT_EQ(form.controls().DateTimePicker1->date(), QDate(2024, 4, 20));
        EXPECT_EQ(form.controls().DateTimePicker2->date(), QDate(2024, 5, 20));
        // The empty middle line is dropped, so three lines give two keywords.
        form.controls().Memo1->setPlainText(QStringLiteral("zebrafish\n\n稟議書"));
        form.controls().RadioAnd->setChecked(true);
        form.controls().BitBtn1->click();
    }
    ASSERT_EQ(t.applyCount, 1);
    ASSERT_EQ(t.applied->keywords.size(), 2u);
    EXPECT_TRUE(t.applied->andMode);
    EXPECT_EQ(t.join(), 1);

    // A reversed range: the message, dates reset, the list keeps its filter.
    {
        TDBSelectFrm form(t.context, t.hooks());
        form.showParameters();
        form.controls().DateTimePicker1->setDate(QDate(2024, 3, 2));
        form.controls().DateTimePicker2->setDate(QDate(2024, 3, 1));
        form.controls().BitBtn1->click();
        // Both dates go back to the default month, not to the values typed.
        EXPECT_EQ(form.controls().DateTimePicker1->date(), QDate(2024, 4, 20));
        EXPECT_EQ(form.controls().DateTimePicker2->date(), QDate(2024, 5, 20));
    }
    // Still the one search of the block before; the reversed range added none.
    EXPECT_EQ(t.applyCount, 1);
    EXPECT_EQ(t.prompt.texts().value(0), pv::search::kReversedRange);
}

TEST(SearchDialog, WidthRulesAt96And144Dpi) {
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        // Sizes scale by 1 or 1.5 and are cut to whole pixels: 354 becomes 531, 708 becomes 1062,
        // 280 becomes 420.
        const double f = dpi / 96.0;
        for (const bool keywords : {false, true}) {
            SCOPED_TRACE(keywords);
            // A new harness for each pass, because closing the dialog writes side files, and a
            // keyword file left behind would change how the next form opens.
            Harness t;
            t.dpi = dpi;
            // The file must exist before the form is built: stored body keywords make the dialog
            // open already expanded.
            if (keywords)
                pvtest::writeFile(t.side(pv::settings::kMsgBodyKeysFile), "zebrafish\r\n");
            TDBSelectFrm form(t.context, t.hooks());
            form.show();
            QCoreApplication::processEvents();
            const auto& c = form.controls();
            EXPECT_EQ(form.height(), int(280 * f));
            // Expanded as wide as the screen allows (the offscreen screen is 800 wide).
            const int frame = form.frameGeometry().width() - form.width();
            // The window frame counts against the screen too. At 96 dpi 708 fits; at 144 dpi 1062
            // does not, and the width is 800 less the frame.
            const int wide =
                std::min(int(708 * f), form.screen()->availableGeometry().width() - frame);
            if (!keywords) {
                EXPECT_EQ(form.width(), int(354 * f));
                EXPECT_EQ(form.Width_org, int(354 * f));
                EXPECT_FALSE(c.Memo1->isVisible());
                EXPECT_EQ(c.BitBtn4->text(), QStringLiteral("→"));
                EXPECT_EQ(c.BitBtn4->toolTip(), QStringLiteral("本文検索 画面拡張"));
                c.BitBtn4->click();
                QCoreApplication::processEvents();
                EXPECT_EQ(form.width(), std::min(2 * int(354 * f), wide));
            } else {
                EXPECT_EQ(form.width(), wide);
                // Half of the width before the screen limit: 1062 / 2 = 531 at 144 dpi, even
                // though the window itself is narrower than 1062.
                EXPECT_EQ(form.Width_org, int(int(708 * f) / 2));
            }
            EXPECT_TRUE(c.Memo1->isVisible());
            EXPECT_TRUE(c.RadioGroup1->isVisible());
            // The memo takes whatever the fixed part leaves: 708 - 408 = 300 at 96 dpi. At 144 dpi
            // it shrinks with the window the screen has limited.
            EXPECT_EQ(c.Memo1->width(), form.width() - int(408 * f));
            EXPECT_EQ(c.BitBtn4->text(), QStringLiteral("←"));
            EXPECT_EQ(c.BitBtn4->toolTip(), QStringLiteral("本文検索 画面閉じる"));
            // Narrowing: half the base width, raised to the minimum width.
            c.BitBtn4->click();
            QCoreApplication::processEvents();
            // Both ways of opening end at the same narrow width, 354 or 531.
            EXPECT_EQ(form.width(), int(354 * f));
            EXPECT_FALSE(c.Memo1->isVisible());
            EXPECT_FALSE(c.Button1->isVisible());
            EXPECT_EQ(c.BitBtn4->text(), QStringLiteral("→"));
            form.controls().BitBtn3->click();
        }
    }
}

// The layout stays usable: the join radios whole inside their box, the expanded dialog on
// the screen, the date boxes taking a date typed over a selection of all their text.
TEST(SearchDialog, LayoutFitsAndDatesCanBeTyped) {
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        Harness t;
        t.dpi = dpi;
        TDBSelectFrm form(t.context, t.hooks());
        form.showParameters();
        const QRect screen = form.screen()->availableGeometry();
        // Near the right edge, as a dialog centred over a narrow main window is.
        form.move(screen.right() - form.width() - 20, screen.top() + 40);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const auto& c = form.controls();
        // Only 20 pixels are free to the right, so the dialog has to move left as it grows.
        c.BitBtn4->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.contains(form.frameGeometry())) << "expanded off the screen";
        // contentsRect leaves out the title and border of the box. It is in the box's own
        // coordinates, so comparing it with the radios' geometry relies on them being its direct
        // children.
        const QRect inside = c.RadioGroup1->contentsRect();
        for (QRadioButton* r : {c.RadioOr, c.RadioAnd}) {
            EXPECT_TRUE(inside.contains(r->geometry())) << r->text().toStdString();
            EXPECT_GE(r->height(), r->sizeHint().height()) << r->text().toStdString();
        }
        EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("search-dialog-expanded-%1dpi").arg(dpi))
                         .isEmpty());
        // At 144 dpi the full 1062 exceeds the 800 wide screen, so this check applies to the 96
        // dpi pass.
        if (form.width() == int(708 * dpi / 96.0)) // all of it fits on this screen
            EXPECT_TRUE(form.rect().contains(c.RadioGroup1->geometry()));

        for (QDateEdit* box : {c.DateTimePicker1, c.DateTimePicker2}) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QStringLiteral("2023/02/03"));
            EXPECT_EQ(box->date(), QDate(2023, 2, 3)) << box->objectName().toStdString();
        }
        form.controls().BitBtn3->click();
    }
}

TEST(SearchDialog, SideFilesAreReadAndWrittenBackInTheirEncoding) {
    Harness t;
    // Expected bytes are built with the same encoder, so the comparison covers the encoding as
    // well as the text.
    const auto cp932 = [](const QString& text) {
        return pv::base::encodeTextFile(text, pv::base::TextFileEncoding::Ansi932);
    };
    const QString subjectFile = t.side(pv::settings::kSubjectHistoryFile);
    pvtest::writeFile(subjectFile, cp932(QStringLiteral("会議\r\n請求書\r\n")));
    // The sender file starts with a UTF-8 byte order mark, which has to survive the rewrite. The S
    // ends the hex escape; a name starting with A to F would be read as part of it.
    pvtest::writeFile(t.side(pv::settings::kSenderHistoryFile), "\xEF\xBB\xBFSato\r\n");
    {
        // showParameters is not called here: the constructor alone fills the boxes and shows the
        // first entry of each.
        TDBSelectFrm form(t.context, t.hooks());
        const auto& c = form.controls();
        EXPECT_EQ(items(c.ComboBox1),
                  (QStringList{QStringLiteral("会議"), QStringLiteral("請求書")}));
        EXPECT_EQ(c.ComboBox1->currentText(), QStringLiteral("会議"));
        EXPECT_EQ(c.ComboBox2->currentText(), QStringLiteral("Sato"));
        typeAndEnter(c.ComboBox1, QStringLiteral("稟議"));
        c.Memo1->setPlainText(QStringLiteral("invoice\nmarch"));
        c.BitBtn3->click(); // Close: no search, the files are written
    }
    // The new entry is on top, the older ones keep their order, and the file is still CP932.
    EXPECT_EQ(pvtest::readFile(subjectFile), cp932(QStringLiteral("稟議\r\n会議\r\n請求書\r\n")));
    EXPECT_EQ(pvtest::readFile(t.side(pv::settings::kSenderHistoryFile)),
              QByteArray("\xEF\xBB\xBFSato\r\n"));
    // This file did not exist before. The memo's line breaks become CRLF, and the last line gets
    // one too.
    EXPECT_EQ(pvtest::readFile(t.side(pv::settings::kMsgBodyKeysFile)),
              QByteArray("invoice\r\nmarch\r\n"));
    EXPECT_EQ(t.applyCount, 0);

    // Missing files: empty boxes, and the files appear at close.
    Harness fresh;
    {
        TDBSelectFrm form(fresh.context, fresh.hooks());
        EXPECT_EQ(form.controls().ComboBox1->count(), 0);
        EXPECT_EQ(form.controls().ComboBox1->currentText(), QString());
        form.controls().BitBtn3->click();
    }
    // Written even though the history is empty.
    EXPECT_TRUE(QFile::exists(fresh.side(pv::settings::kSubjectHistoryFile)));
}

TEST(SearchDialog, ControlsAndTexts) {
    Harness t;
    TDBSelectFrm form(t.context, t.hooks());
    const auto& c = form.controls();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("DB検索"));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // QFont::family returns the family asked for, so this passes on machines without that font.
    EXPECT_EQ(form.font().family(), QStringLiteral("Meiryo UI"));
    EXPECT_EQ(form.font().pixelSize(), 13);
    EXPECT_EQ(c.Label1->text(), QStringLiteral("【検索パラメータ】"));
    EXPECT_EQ(c.Label3->text(), QStringLiteral("■受信日時範囲"));
    EXPECT_EQ(c.Label2->text(), QStringLiteral("～"));
    EXPECT_EQ(c.Label4->text(), QStringLiteral("■件名 "));
    EXPECT_EQ(c.Label5->text(), QStringLiteral("■送信者名"));
    EXPECT_EQ(c.Label6->text(),
              QStringLiteral("ワイルドカード文字：「*」　/　1文字：「?」が使えます"));
    EXPECT_EQ(c.Label7->text(), c.Label6->text());
    EXPECT_EQ(c.Label6->font().pixelSize(), 11);
    EXPECT_EQ(c.Label8->text(), QStringLiteral("■本文"));
    EXPECT_EQ(c.Button1->text(), QStringLiteral("クリア"));
    EXPECT_EQ(c.RadioGroup1->title(), QStringLiteral("キーワード接続関数"));
    EXPECT_EQ(c.RadioOr->text(), QStringLiteral("or 接続"));
    EXPECT_EQ(c.RadioAnd->text(), QStringLiteral("and 接続"));
    // Taken straight after construction, so "or" is the state before any stored parameter is
    // applied.
    EXPECT_TRUE(c.RadioOr->isChecked());
    for (const char* name : {"DateTimePicker1", "DateTimePicker2", "ComboBox1", "ComboBox2",
                             "Memo1", "BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"})
        EXPECT_NE(form.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    c.Memo1->setPlainText(QStringLiteral("x"));
    c.Button1->click();
    EXPECT_TRUE(c.Memo1->toPlainText().isEmpty());
}

} // namespace
