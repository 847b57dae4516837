/*
 * Runs the modal search dialog that turns a date range, subject, sender and body keywords into a
 * filter for the message list. DBSelectExecute() drives it: the constructor builds the controls
 * and loads the histories and keyword lines from side files, showParameters() then fills the
 * fields from the context, and storeParameters() writes them back after exec(). OK builds the
 * filter and hands it to the applyFilter hook, while Cancel first restores the values the dialog
 * opened with. Each way of closing goes through done(), which saves the side files once. The body
 * half on the right is shown or hidden by the window's width alone.
 */
#include "app/search/SearchDialog.h"
#include "app/session/ViewMode.h"

#include "core/settings/Settings.h"

#include "app/fit/DateTyping.h"

#include "app/prompt/Prompt.h"
#include "core/settings/SideFiles.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace pv::app {

namespace {

const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
// Placeholder a context parameter may hold instead of a value; setValue() turns it into an empty
// string, so it never appears in a field.
const QString kNotSet = QStringLiteral("Dummy Data");
const QString kWildcardHint =
    QStringLiteral("ワイルドカード文字：「*」　/　1文字：「?」が使えます");
const QString kHintClose = QStringLiteral("本文検索 画面閉じる");
const QString kHintOpen = QStringLiteral("本文検索 画面拡張");
constexpr int kHistoryLimit = 20;

QString setValue(const QString& v) {
    return v == kNotSet ? QString() : v;
}

} // namespace

TDBSelectFrm::TDBSelectFrm(pv::ui::PartContext& context, const SearchDialogHooks& hooks,
                           QWidget* parent)
    : QDialog(parent), m_ctx(context), h(hooks),
      m_subjectEncoding(settings::kSystemCodePageEncoding),
      m_senderEncoding(settings::kSystemCodePageEncoding),
      m_bodyEncoding(settings::kSystemCodePageEncoding) {
    // build() must come first: loadSideFiles() fills the controls it creates, and the width below
    // depends on the loaded keyword lines.
    build();
    loadSideFiles();
    // The body half is open when keyword lines were kept from last time.
    const double f = scale();
    const bool hasKeywords = !c.Memo1->toPlainText().trimmed().isEmpty();
    const int width = hasKeywords ? int(708 * f) : int(354 * f);
    // Width_org is the width of the narrow form, even when the dialog opens wide. At 96 dpi with
    // keywords kept, width is 708 and Width_org 354; without keywords both are 354. resizeEvent()
    // and toggleWidth() measure against it, so it is set before the resize.
    Width_org = hasKeywords ? int(width / 2) : width;
    resize(width, int(280 * f));
    const int join = m_ctx.settings().DSelRGIdx;
    (join == 1 ? c.RadioAnd : c.RadioOr)->setChecked(true);
}

double TDBSelectFrm::scale() const {
    int dpi = 96;
    if (h.screenDpi)
        dpi = h.screenDpi();
    else if (const QScreen* s = screen())
        dpi = int(s->logicalDotsPerInchX());
    // Positions and sizes are laid out for 96 dpi and multiplied by this factor; 120 dpi gives
    // 1.25, so the 354 wide narrow form becomes 442 pixels.
    return double(dpi) / 96.0;
}

QDate TDBSelectFrm::today() const {
    return h.today ? h.today() : QDate::currentDate();
}

Prompt& TDBSelectFrm::ask() const {
    return m_ctx.prompt();
}

void TDBSelectFrm::build() {
    setObjectName(QStringLiteral("TDBSelectFrm"));
    setWindowTitle(QStringLiteral("DB検索"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    QFont font(QStringLiteral("Meiryo UI"));
    font.setPixelSize(13);
    setFont(font);
    const double f = scale();
    const auto px = [f](int v) { return int(v * f); };
    setFixedHeight(px(280));
    setMinimumWidth(px(354));
    setMaximumWidth(QWIDGETSIZE_MAX);

    const auto label = [&](const char* name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->move(px(x), px(y));
        l->adjustSize();
        return l;
    };
    const auto hint = [&](const char* name, int x, int y) {
        QLabel* l = label(name, kWildcardHint, x, y);
        QFont small = l->font();
        small.setPixelSize(11);
        l->setFont(small);
        l->setStyleSheet(QStringLiteral("color: blue"));
        // label() sized the widget for the larger font, so it is measured again after the font
        // shrinks.
        l->adjustSize();
        return l;
    };
    const auto dateBox = [&](const char* name, int x, int y) {
        auto* d = new QDateEdit(this);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(kDateFormat);
        d->setCalendarPopup(true);
        d->setGeometry(px(x), px(y), px(130), px(24));
        acceptDateTypedOverSelection(d);
        return d;
    };
    const auto combo = [&](const char* name, int y) {
        auto* b = new QComboBox(this);
        b->setObjectName(QLatin1String(name));
        b->setEditable(true);
        // Qt must not insert typed text by itself: the order, the length limit and the removal of
        // entries are handled by AddToHistory() and historyEnter().
        b->setInsertPolicy(QComboBox::NoInsert);
        b->setMaxVisibleItems(kHistoryLimit);
        b->setGeometry(px(16), px(y), px(320), px(24));
        // The filter sits on both the box and its inner line edit, since events can arrive at
        // either; eventFilter() maps both to the same box.
        b->lineEdit()->installEventFilter(this);
        b->installEventFilter(this);
        return b;
    };

    c.Label1 = label("Label1", QStringLiteral("【検索パラメータ】"), 8, 8);
    c.Label3 = label("Label3", QStringLiteral("■受信日時範囲"), 16, 34);
    c.DateTimePicker1 = dateBox("DateTimePicker1", 16, 54);
    c.Label2 = label("Label2", QStringLiteral("～"), 152, 58);
    c.DateTimePicker2 = dateBox("DateTimePicker2", 174, 54);
    c.Label4 = label("Label4", QStringLiteral("■件名 "), 16, 86);
    c.ComboBox1 = combo("ComboBox1", 104);
    c.Label6 = hint("Label6", 16, 130);
    c.Label5 = label("Label5", QStringLiteral("■送信者名"), 16, 150);
    c.ComboBox2 = combo("ComboBox2", 168);
    c.Label7 = hint("Label7", 16, 194);
    c.Label8 = label("Label8", QStringLiteral("■本文"), 370, 8);

    c.Memo1 = new QPlainTextEdit(this);
    c.Memo1->setObjectName(QStringLiteral("Memo1"));
    c.Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    c.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.Memo1->setGeometry(px(370), px(28), px(300), px(150));

    c.Button1 = new QPushButton(QStringLiteral("クリア"), this);
    c.Button1->setObjectName(QStringLiteral("Button1"));
    c.Button1->setGeometry(px(370), px(190), px(70), px(28));
    // Push buttons in a dialog are auto-default unless told otherwise, and one of them could then
    // take over Enter when focused. The two-step Enter in eventFilter() relies on BitBtn1 being
    // the only default button.
    c.Button1->setAutoDefault(false);

    c.RadioGroup1 = new QGroupBox(QStringLiteral("キーワード接続関数"), this);
    c.RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* radios = new QHBoxLayout(c.RadioGroup1);
    c.RadioOr = new QRadioButton(QStringLiteral("or 接続"), c.RadioGroup1);
    c.RadioAnd = new QRadioButton(QStringLiteral("and 接続"), c.RadioGroup1);
    c.RadioOr->setObjectName(QStringLiteral("RadioGroup1_0"));
    c.RadioAnd->setObjectName(QStringLiteral("RadioGroup1_1"));
    radios->addWidget(c.RadioOr);
    radios->addWidget(c.RadioAnd);
    // Tall enough for its title and the radios' labels, and inside the dialog.
    const int groupHeight = qMax(px(50), c.RadioGroup1->sizeHint().height());
    // The top edge moves up when the group needs more room: at 96 dpi a height of 50 keeps it at
    // 180, while 110 gives 280 - 110 - 6 = 164.
    c.RadioGroup1->setGeometry(px(450), qMin(px(180), px(280) - groupHeight - px(6)), px(220),
                               groupHeight);

    c.BitBtn4 = new QPushButton(QStringLiteral("→"), this);
    c.BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    QFont bold = c.BitBtn4->font();
    bold.setBold(true);
    c.BitBtn4->setFont(bold);
    c.BitBtn4->setToolTip(kHintOpen);
    c.BitBtn4->setGeometry(px(318), px(6), px(28), px(24));
    c.BitBtn4->setAutoDefault(false);

    const auto button = [&](const char* name, const QString& text, int x) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(px(x), px(232), px(100), px(30));
        b->setAutoDefault(false);
        return b;
    };
    c.BitBtn1 = button("BitBtn1", QStringLiteral("OK"), 16);
    c.BitBtn2 = button("BitBtn2", QStringLiteral("キャンセル"), 124);
    c.BitBtn3 = button("BitBtn3", QStringLiteral("閉じる"), 232);
    c.BitBtn1->setDefault(true);

    connect(c.Button1, &QPushButton::clicked, c.Memo1, &QPlainTextEdit::clear);
    connect(c.BitBtn4, &QPushButton::clicked, this, [this] { toggleWidth(); });
    // The filter is applied before done(), while the fields still hold what was entered. A refused
    // range closes the dialog too, with the dates already reset.
    connect(c.BitBtn1, &QPushButton::clicked, this, [this] {
        BuildSearchFilter();
        done(QDialog::Accepted);
    });
    connect(c.BitBtn2, &QPushButton::clicked, this, [this] {
        // Restoring comes before closing because DBSelectExecute() stores the fields after exec()
        // whatever the result; without it a cancelled edit would be kept as parameters.
        cancelValues();
        done(QDialog::Rejected);
    });
    connect(c.BitBtn3, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Remembers the row last picked from the list, which is the entry historyEnter() deletes when
    // Enter is pressed on an emptied field.
    connect(c.ComboBox1, &QComboBox::activated, this, [this](int i) { Subject_StrNum = i; });
    connect(c.ComboBox2, &QComboBox::activated, this, [this](int i) { Sender_StrNum = i; });
}

void TDBSelectFrm::loadSideFiles() {
    const auto loadHistory = [&](QComboBox* box, const QString& file,
                                 base::TextFileEncoding& encoding) {
        // A file that cannot be read leaves an empty box and the encoding set by the constructor.
        // Otherwise the file's own encoding is remembered, so saveSideFiles() writes it back in
        // the same one.
        auto lines = settings::readTextLines(settings::sideFilePath(m_ctx.dataFolder(), file));
        box->clear();
        if (!lines) {
            box->setEditText(QString());
            return;
        }
        encoding = lines->encoding;
        box->addItems(lines->lines);
        box->setEditText(lines->lines.value(0));
    };
    loadHistory(c.ComboBox1, settings::kSubjectHistoryFile, m_subjectEncoding);
    loadHistory(c.ComboBox2, settings::kSenderHistoryFile, m_senderEncoding);
    auto body = settings::readTextLines(
        settings::sideFilePath(m_ctx.dataFolder(), settings::kMsgBodyKeysFile));
    if (body) {
        m_bodyEncoding = body->encoding;
        c.Memo1->setPlainText(body->lines.join(QLatin1Char('\n')));
    }
}

void TDBSelectFrm::saveSideFiles() {
    const auto items = [](const QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    // Each write on its own; a file that cannot be written is left as it was.
    (void)settings::writeTextLines(
        settings::sideFilePath(m_ctx.dataFolder(), settings::kSubjectHistoryFile),
        items(c.ComboBox1), m_subjectEncoding);
    (void)settings::writeTextLines(
        settings::sideFilePath(m_ctx.dataFolder(), settings::kSenderHistoryFile),
        items(c.ComboBox2), m_senderEncoding);
    // Splitting an empty string would yield one empty line, so an empty memo is written as an
    // empty list instead.
    const QString memo = c.Memo1->toPlainText();
    (void)settings::writeTextLines(
        settings::sideFilePath(m_ctx.dataFolder(), settings::kMsgBodyKeysFile),
        memo.isEmpty() ? QStringList() : memo.split(QLatin1Char('\n')), m_bodyEncoding);
    m_ctx.settings().DSelRGIdx = c.RadioAnd->isChecked() ? 1 : 0;
}

void TDBSelectFrm::showParameters() {
    const auto param = [&](const char* name) {
        return setValue(m_ctx.parameter(QLatin1String(name)));
    };
    const QDate from = QDate::fromString(param("FromDate"), kDateFormat);
    const QDate to = QDate::fromString(param("ToDate"), kDateFormat);
    // Missing or unparsable dates fall back to the last month up to today. addMonths() shortens
    // the day where needed: 31 March gives the last day of February.
    c.DateTimePicker1->setDate(from.isValid() ? from : today().addMonths(-1));
    c.DateTimePicker2->setDate(to.isValid() ? to : today());
    c.ComboBox1->setEditText(param("Subject"));
    c.ComboBox2->setEditText(param("SenderName"));
    // Taken from the controls after filling, so Cancel returns to what was really shown, fallback
    // dates included.
    old_FromDate = c.DateTimePicker1->date();
    old_ToDate = c.DateTimePicker2->date();
    old_SubStr = c.ComboBox1->currentText();
    old_SndNameStr = c.ComboBox2->currentText();
}

void TDBSelectFrm::storeParameters() {
    m_ctx.setParameter(QStringLiteral("FromDate"), c.DateTimePicker1->date().toString(kDateFormat));
    m_ctx.setParameter(QStringLiteral("ToDate"), c.DateTimePicker2->date().toString(kDateFormat));
    m_ctx.setParameter(QStringLiteral("Subject"), c.ComboBox1->currentText());
    m_ctx.setParameter(QStringLiteral("SenderName"), c.ComboBox2->currentText());
}

// Restores only dates, subject and sender. Keyword lines, the and/or choice and the histories are
// not rolled back; done() saves them as they stand.
void TDBSelectFrm::cancelValues() {
    c.DateTimePicker1->setDate(old_FromDate);
    c.DateTimePicker2->setDate(old_ToDate);
    c.ComboBox1->setEditText(old_SubStr);
    c.ComboBox2->setEditText(old_SndNameStr);
}

void TDBSelectFrm::BuildSearchFilter() {
    search::SearchCriteria criteria;
    criteria.fromDate = c.DateTimePicker1->date();
    criteria.toDate = c.DateTimePicker2->date();
    criteria.subject = c.ComboBox1->currentText();
    criteria.senderName = c.ComboBox2->currentText();
    // An empty memo arrives here as a list with one empty line, unlike in saveSideFiles().
    criteria.bodyLines = c.Memo1->toPlainText().split(QLatin1Char('\n'));
    criteria.andMode = c.RadioAnd->isChecked();
    auto filter = search::BuildSearchFilter(criteria);
    if (!filter) {
        // A reversed range: the dates go back to the last month; the list keeps its filter.
        ask().information(this, filter.error());
        // These dates are also what storeParameters() keeps, so the next opening starts from a
        // valid range.
        c.DateTimePicker2->setDate(today());
        c.DateTimePicker1->setDate(today().addMonths(-1));
        return;
    }
    if (h.applyFilter) h.applyFilter(filter.value());
}

void TDBSelectFrm::AddToHistory(QComboBox* box, int limit) {
    // The text must be read before clear(), which empties the edit field as well.
    const QString text = box->currentText();
    QStringList history;
    for (int i = 0; i < box->count(); ++i)
        history << box->itemText(i);
    settings::addToHistory(history, text, limit);
    box->clear();
    box->addItems(history);
    // The field shows the first history entry afterwards, or nothing when the list is empty.
    box->setEditText(history.value(0));
}

void TDBSelectFrm::historyEnter(QComboBox* box, int& chosen) {
    QString text = box->currentText();
    if (text.contains(QLatin1Char(' '))) {
        // Every plain space goes, not just those at the ends: "foo bar " becomes "foobar". A text
        // made only of spaces ends up empty and takes the deletion branch below.
        text = text.trimmed().remove(QLatin1Char(' '));
        box->setEditText(text);
    }
    if (text.isEmpty()) {
        // Enter on an empty field deletes the entry last picked from the list; an index outside
        // the list deletes nothing.
        if (chosen >= 0 && chosen < box->count()) {
            box->removeItem(chosen);
            box->setEditText(QString());
        }
    } else {
        AddToHistory(box, kHistoryLimit);
    }
}

bool TDBSelectFrm::eventFilter(QObject* watched, QEvent* event) {
    QComboBox* box = nullptr;
    for (QComboBox* b : {c.ComboBox1, c.ComboBox2})
        if (b && (watched == b || watched == b->lineEdit())) box = b;
    // Once done() has begun, the focus changes caused by closing must no longer alter the boxes,
    // whose contents are already saved.
    if (!box || m_closing) return QDialog::eventFilter(watched, event);
    int& chosen = box == c.ComboBox1 ? Subject_StrNum : Sender_StrNum;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The first Enter edits the history and makes OK the default button; an Enter
            // right after it searches.
            if (c.BitBtn1->isDefault()) {
                c.BitBtn1->click();
                return true;
            }
            historyEnter(box, chosen);
            c.BitBtn1->setDefault(true);
            // Swallowing the key keeps it from the dialog, which would otherwise click OK at once
            // now that it is the default button.
            return true;
        }
        // Any other key means the text may be changing, so the next Enter has to go through the
        // history step again before one can search.
        c.BitBtn1->setDefault(false);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        c.BitBtn1->setDefault(false);
        break;
    case QEvent::MouseButtonDblClick:
        c.BitBtn1->setDefault(false);
        historyEnter(box, chosen);
        return true;
    case QEvent::FocusOut:
        // AddToHistory() clears and refills the box, so it is held back while the drop-down list
        // is open; its rows would otherwise be replaced during a choice.
        if (watched == box->lineEdit() && !box->currentText().isEmpty() &&
            !box->view()->isVisible())
            AddToHistory(box, kHistoryLimit);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TDBSelectFrm::setArrow(bool narrowing) {
    c.BitBtn4->setText(narrowing ? QStringLiteral("←") : QStringLiteral("→"));
    c.BitBtn4->setToolTip(narrowing ? kHintClose : kHintOpen);
}

void TDBSelectFrm::toggleWidth() {
    // The arrow text is the state: "→" means narrow. resizeEvent() updates it too, so dragging the
    // window edge keeps the button right.
    if (c.BitBtn4->text() == QStringLiteral("→")) {
        resize(2 * Width_org, height());
        setArrow(true);
    } else {
        // With Width_org at 354, half is 177 and the minimum width of 354 wins, which brings back
        // the narrow form.
        resize(qMax(int(Width_org / 2), minimumWidth()), height());
        setArrow(false);
    }
    // Widening can push the right edge past the screen, so the window is shrunk or moved back
    // afterwards.
    keepOnScreen();
}

void TDBSelectFrm::keepOnScreen() {
    const QScreen* s = screen();
    if (!s || !isVisible()) return;
    const QRect room = s->availableGeometry();
    const QRect frame = frameGeometry();
    // resize() takes the inner width, but the screen limit applies to the whole frame. With 16
    // pixels of borders and 800 available, the inner width becomes 784, though never below the
    // minimum.
    const int frameWidth = frame.width() - width();
    if (frame.width() > room.width())
        resize(qMax(minimumWidth(), room.width() - frameWidth), height());
    // Read again because the resize above may have changed the frame.
    QRect now = frameGeometry();
    QPoint shift;
    if (now.right() > room.right()) shift.rx() = room.right() - now.right();
    // The left and top checks come second and overwrite the shift, so a window too big for the
    // screen keeps its left and top edges visible and overhangs on the right or bottom.
    if (now.left() + shift.x() < room.left()) shift.rx() = room.left() - now.left();
    if (now.bottom() > room.bottom()) shift.ry() = room.bottom() - now.bottom();
    if (now.top() + shift.y() < room.top()) shift.ry() = room.top() - now.top();
    if (!shift.isNull()) move(pos() + shift);
}

void TDBSelectFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    keepOnScreen();
}

void TDBSelectFrm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const double f = scale();
    // At 96 dpi the body controls appear from a width of 480. The memo takes what remains after
    // 408 pixels, so 708 gives it the 300 set in build().
    const bool wide = width() >= int(480 * f);
    for (QWidget* w : {static_cast<QWidget*>(c.Button1), static_cast<QWidget*>(c.Memo1),
                       static_cast<QWidget*>(c.RadioGroup1)})
        w->setVisible(wide);
    c.Label8->setVisible(wide);
    if (wide) c.Memo1->resize(width() - int(408 * f), c.Memo1->height());
    // One pixel of tolerance: with Width_org at 354, a width of 355 still counts as narrow and 356
    // as widened.
    setArrow(Width_org > 50 && width() > Width_org + 1);
}

void TDBSelectFrm::done(int result) {
    // The buttons, Escape and the window's close button all end here. The flag makes the save
    // happen once, and it is set first so that eventFilter() stops changing the boxes.
    if (!m_closing) {
        m_closing = true;
        saveSideFiles();
    }
    QDialog::done(result);
}

void DBSelectExecute(pv::ui::PartContext& context, const SearchDialogHooks& hooks,
                     QWidget* mainWindow) {
    context.viewMode().leave(pv::ui::ViewMode::View::Backup);
    // The list is opened before the dialog because OK applies the filter from inside exec().
    // Without a listOpen hook its state is unknown, and openList is not called.
    if (hooks.listOpen && !hooks.listOpen() && hooks.openList) hooks.openList();
    TDBSelectFrm dialog(context, hooks, mainWindow);
    if (hooks.setSearchChecked) hooks.setSearchChecked(true);
    dialog.showParameters();
    if (hooks.setMainStaysOnTop) hooks.setMainStaysOnTop(false);
    dialog.exec();
    // Runs after every way of closing. Cancel has put the old values back by then; the close
    // button has not, so its edited fields are remembered although no filter was applied.
    dialog.storeParameters();
    if (hooks.setSearchChecked) hooks.setSearchChecked(false);
    if (hooks.showListPage) hooks.showListPage();
}

} // namespace pv::app
