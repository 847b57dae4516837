/*
 * Builds a real widget tree, hands pointers to it to a presenter, and lets a test drive that
 * presenter and read the results back from the same widgets. Other output comes back through
 * callbacks that write into fixture members: status text, prompt texts and TNEF runs. The mail
 * record and the parameter list are shared as well, so a test can set values before a call and
 * check what was written after it. Mails are written as files in a temporary folder, which also
 * holds the web engine's storage and so has to outlive the presenter.
 */
#pragma once
// A small window with the controls the message view works on, named as in the main window,
// a presenter over it and scripted prompts; plus helpers to write mails and read the page.

#include "EmlBuilder.h"
#include "PartTestContext.h"
#include "TestFiles.h"
#include "app/view/BibliographicFields.h"
#include "app/view/MessageViewPresenter.h"

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Items are joined without quotes: a list of a and b prints as [a | b].
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

// Stands in for the dialogs and the external opener, so no test waits for a user. The callbacks
// capture this object's address, so it must stay in place for as long as the prompts are in use.
struct ScriptedView {
    QStringList confirms;
    QStringList errors;
    QList<QUrl> opened;
    // Read at the moment a confirmation is asked, so a test can change it after the presenter
    // exists.
    bool answerYes = false;

    pv::view::ViewPrompts prompts() {
        pv::view::ViewPrompts p;
        p.confirm = [this](QWidget*, const QString& t) {
            confirms << t;
            return answerYes;
        };
        p.error = [this](QWidget*, const QString& t) { errors << t; };
        // Reports success without starting anything; the test inspects the recorded URLs.
        p.openExternal = [this](const QUrl& u) {
            opened << u;
            return true;
        };
        return p;
    }
};

class ViewWindow {
public:
    ViewWindow() {
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        upper = new QStackedWidget;
        hint = new QLabel(QStringLiteral("ここにメッセージ(ファイル)をドロップしてください"));
        hint->setObjectName(QStringLiteral("Label9"));
        editor = new QTextEdit;
        editor->setObjectName(QStringLiteral("Editor"));
        editor->setReadOnly(true);
        editor->setAcceptRichText(false);
        upper->addWidget(hint);
        upper->addWidget(editor);
        layout->addWidget(upper, 1);
        pages = new QTabWidget;
        pages->setObjectName(QStringLiteral("PageControl1"));
        layout->addWidget(pages, 2);
        html = page("TabSheet4", QStringLiteral("HTML"));
        new QVBoxLayout(html);
        html->layout()->setContentsMargins(0, 0, 0, 0);
        att1 = page("TabSheet2", QStringLiteral("添付ファイルⅠ"));
        list1 = new QListWidget;
        list1->setObjectName(QStringLiteral("ListView1"));
        (new QVBoxLayout(att1))->addWidget(list1);
        att2 = page("TabSheet5", QStringLiteral("添付ファイルⅡ"));
        list2 = new QListWidget;
        list2->setObjectName(QStringLiteral("ListView2"));
        (new QVBoxLayout(att2))->addWidget(list2);
        biblio = page("TabSheet1", QStringLiteral("書誌情報"));
        edits = pv::view::buildBibliographicPage(biblio);
        memo1 = new QPlainTextEdit;
        memo2 = new QPlainTextEdit;
        status = new QLabel;
        layout->addWidget(status);
        // Actions start disabled, so an enabled one shows that something switched it on.
        // controls() looks them up by these same strings; a key that differs would yield a null
        // pointer.
        for (const char* name :
             {"Zoom_IncMgn", "Zoom_DecMgn", "MessageSave", "DBUpdate", "OpenWithA1", "OpenWith"}) {
            auto* a = new QAction(QString::fromLatin1(name), &window);
            a->setObjectName(QString::fromLatin1(name));
            a->setEnabled(false);
            actions.insert(QString::fromLatin1(name), a);
        }
        // The bibliographic tab stays visible. Hidden tabs keep their index, so the HTML page is
        // still 0.
        for (QWidget* p : {html, att1, att2})
            pages->setTabVisible(pages->indexOf(p), false);

        // Copies the pointers as they are now, so every widget and action must have been created
        // above.
        const pv::view::MessageViewControls c = controls();
        pv::view::MessageViewHooks h;
        // Text for panels other than 2 is dropped.
        context.onStatus = [this](int panel, const QString& t) {
            if (panel == 2) status->setText(t);
        };
        // Notes how many rows the first list has at the moment of the call. With winmail.dat
        // followed by a.png it records 1, although the list ends with 2.
        h.decryptTnef = [this] { tnefRuns << list1->count(); };
        presenter = std::make_unique<pv::view::MessageViewPresenter>(
            c, context, h, scripted.prompts(),
            dir.filePath(QStringLiteral("Postvault.WebView2/EBWebView")));
        // Child widgets report isVisible() as true only once their window is shown.
        window.show();
    }

    ~ViewWindow() {
        // The engine writes its last profile files shortly after the profile goes; let it
        // finish before the temporary folder is removed.
        presenter.reset();
        // Members are destroyed after this body, so the folder still exists while the loop runs.
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The controls the message views draw into.
    pv::view::MessageViewControls controls() {
        pv::view::MessageViewControls c;
        c.window = &window;
        c.pageControl = pages;
        c.htmlPage = html;
        c.attachmentPage1 = att1;
        c.attachmentPage2 = att2;
        c.editor = editor;
        c.upperPanel = upper;
        c.dropHint = hint;
        c.listView1 = list1;
        c.listView2 = list2;
        c.edits = edits;
        c.memo1 = memo1;
        c.memo2 = memo2;
        c.zoomIn = actions["Zoom_IncMgn"];
        c.zoomOut = actions["Zoom_DecMgn"];
        c.messageSave = actions["MessageSave"];
        c.dbUpdate = actions["DBUpdate"];
        c.openWithA1 = actions["OpenWithA1"];
        c.openWith = actions["OpenWith"];
        // The presenter works on the fixture's own record, so tests see its changes directly.
        c.record = &record;
        return c;
    }

    QString writeMail(const QString& name, const QByteArray& text) {
        return pvtest::writeFile(dir.filePath(name), text);
    }

    // The page's text as the view renders it.
    QString pageText() {
        QWebEngineView* v = presenter->htmlView().view();
        if (!v) return QString();
        QString text;
        bool done = false;
        QEventLoop loop;
        // The text arrives asynchronously. The flag covers a callback that runs before the loop
        // starts, whose quit() would otherwise be lost and cost the full ten seconds. On timeout
        // the result is an empty string.
        v->page()->toPlainText([&](const QString& t) {
            text = t;
            done = true;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!done) loop.exec();
        return text;
    }

    // Tells whether the tab is offered, not whether its page is the current one.
    bool tabVisible(QWidget* p) const { return pages->isTabVisible(pages->indexOf(p)); }

    QTemporaryDir dir;
    QWidget window;
    QStackedWidget* upper;
    QLabel* hint;
    QTextEdit* editor;
    QTabWidget* pages;
    QWidget *html, *att1, *att2, *biblio;
    QListWidget *list1, *list2;
    QList<QLineEdit*> edits;
    QPlainTextEdit *memo1, *memo2;
    QLabel* status;
    QHash<QString, QAction*> actions;
    pvtest::PartTestContext context;
    // An alias into context, which must therefore stay declared before it.
    pv::settings::ParameterList& params = context.values.parameters; // every row unset at first
    QList<int> tnefRuns;
    pv::message::MessageRecord record;
    ScriptedView scripted;
    // Declared last, so it is destroyed before the members it points to.
    std::unique_ptr<pv::view::MessageViewPresenter> presenter;

private:
    // The order of calls sets the tab indexes: HTML 0, attachments 1 and 2, bibliographic 3. The
    // tab widget takes ownership of the page.
    QWidget* page(const char* name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        pages->addTab(w, caption);
        return w;
    }
};

using pvtest::attachmentPart;
using pvtest::kHtmlPart;
using pvtest::kPlainPart;

// An ordinary mail (standard header fields) with a multipart body of these parts.
inline QByteArray multipartMail(const QByteArray& subtype, const QList<QByteArray>& parts) {
    return pvtest::EmlBuilder::standard().multipart(subtype, parts).build();
}
// An ordinary mail with a single body.
inline QByteArray singleBodyMail(const QByteArray& contentType, const QByteArray& body) {
    // The content type is passed whole, parameters included, as in "text/plain; charset=utf-8".
    return pvtest::EmlBuilder::standard().body(contentType, body).build();
}
