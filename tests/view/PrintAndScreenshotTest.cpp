/*
 * Runs printEditor against a scripted dialog that redirects the print job into a PDF, then shows
 * mails in a ViewWindow and grabs the whole window into PNG files. The print test needs its order:
 * one editor and one dialog callback go through an empty pane, a cancelled dialog and an accepted
 * one, and each stage relies on what the earlier ones left untouched.
 */
#include "ViewFixture.h"

#include "app/view/EditorPrint.h"

#include <QCoreApplication>
#include <QPrinter>

using namespace pv::view;

TEST(EditorPrint, PrintsThePaneUnderItsTitleAfterTheDialog) {
    QTemporaryDir dir;
    QTextEdit editor;
    ViewPrompts prompts;
    QString title;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    bool accept = false;
    // Captures by reference, so setting accept later changes the answer of this same callback, and
    // a filled title shows that it ran.
    prompts.printDialog = [&](QPrinter& printer, QWidget*) {
        title = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return accept;
    };
    EXPECT_FALSE(printEditor(&editor, prompts)); // empty pane: no dialog
    EXPECT_TRUE(title.isEmpty());
    editor.setPlainText(QStringLiteral("印刷する本文"));
    EXPECT_FALSE(printEditor(&editor, prompts)); // dialog cancelled
    // The callback had already pointed the printer at this path, so a missing file means the
    // cancel stopped the job before any output.
    EXPECT_FALSE(QFile::exists(pdf));
    accept = true;
    EXPECT_TRUE(printEditor(&editor, prompts));
    EXPECT_EQ(title, QStringLiteral("印刷Title"));
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.read(4) == "%PDF");
}

// Pictures of the view for a person to look at: a Japanese HTML mail and a mail with five
// attachments of different types, written beside the test program.
TEST(Screenshots, JapaneseHtmlAndFiveAttachments) {
    const QString outDir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(outDir);
    ViewWindow w;
    // Has to be set before the first mail is shown; 100 gives a zoom factor of 1.0 instead of the
    // default 0.7.
    w.params.setValue(u"ZOOM", QStringLiteral("100"));
    for (const char* name : {"softbank-gmail-utf8", "docomo-decomail"}) {
        const QString corpus =
            QStringLiteral(PV_CORPORA_DIR "/japanese/%1.eml").arg(QLatin1String(name));
        // A missing corpus mail only drops its own picture; the attachment picture below is still
        // made.
        if (!QFile::exists(corpus)) continue;
        w.presenter->ShowEmlMessage(corpus);
        w.pages->setCurrentWidget(w.html);
        QEventLoop loop;
        // The web page loads and paints asynchronously, so events must run for a while or the grab
        // could catch an unfinished page.
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(
            w.window.grab().save(outDir + QStringLiteral("/%1.png").arg(QLatin1String(name))));
    }
    w.presenter->ShowEmlMessage(w.writeMail(
        "five.eml",
        multipartMail("mixed", {kPlainPart, attachmentPart("application/pdf", "見積書.pdf"),
                                attachmentPart("image/jpeg", "写真.jpg"),
                                attachmentPart("application/zip", "資料一式.zip"),
                                attachmentPart("text/csv", "名簿.csv"),
                                attachmentPart("application/vnd.openxmlformats-officedocument"
                                               ".spreadsheetml.sheet",
                                               "売上.xlsx")})));
    // Six parts give five rows, because the plain text part goes to the editor and not to the
    // list.
    ASSERT_EQ(w.list1->count(), 5);
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(w.window.grab().save(outDir + QStringLiteral("/five-attachments.png")));
}
