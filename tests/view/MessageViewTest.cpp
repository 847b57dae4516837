#include "ViewFixture.h"

#include <QDir>
#include <QWebEngineProfile>

using namespace pv::view;

TEST(MessageView, AlternativeShowsTextAndHtmlOnPageZero) {
    ViewWindow w;
    w.presenter->ShowEmlMessage(
        w.writeMail("alt.eml", multipartMail("alternative", {kPlainPart, kHtmlPart})));
    EXPECT_EQ(w.editor->toPlainText(), QStringLiteral("こんにちは、本文です。"));
    EXPECT_EQ(w.upper->currentWidget(), w.editor);
    EXPECT_TRUE(w.pageText().contains(QStringLiteral("HTML本文です")));
    EXPECT_EQ(w.pages->currentIndex(), 0);
    EXPECT_TRUE(w.tabVisible(w.html));
    EXPECT_FALSE(w.tabVisible(w.att1));
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("2"));
    EXPECT_EQ(w.record.MailBody, w.editor->toPlainText());
    EXPECT_EQ(w.presenter->shown().MDatType, 2);
    EXPECT_TRUE(w.actions["Zoom_IncMgn"]->isEnabled());
    EXPECT_TRUE(w.actions["Zoom_DecMgn"]->isEnabled());
    EXPECT_TRUE(w.actions["DBUpdate"]->isEnabled());
    EXPECT_EQ(w.status->text(), QStringLiteral("メッセージを表示しました"));
    // Defaults written back to the parameter list; zoom is ZOOM / 100.
    EXPECT_EQ(w.params.value(u"ZOOM"), QStringLiteral("70"));
    EXPECT_EQ(w.params.value(u"ZoomFixed"), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(w.presenter->htmlView().view()->zoomFactor(), 0.7);
    // The view's own profile keeps its data in the folder it was given.
    EXPECT_EQ(QDir(w.presenter->htmlView().profile()->persistentStoragePath()).absolutePath(),
              QDir(w.dir.filePath(QStringLiteral("Postvault.WebView2/EBWebView"))).absolutePath());
    // The bibliographic tab shows the record; an edit changes what storing reads.
    EXPECT_EQ(w.edits[0]->text(), QStringLiteral("<v1@example.jp>"));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w.edits[i]->text(), *bibliographicField(w.record, i)) << i;
    EXPECT_FALSE(w.edits[1]->text().isEmpty());
    EXPECT_EQ(w.edits[3]->text(), QStringLiteral("山田"));
    EXPECT_EQ(w.edits[7]->text(), QStringLiteral("テスト"));
    w.edits[7]->setText(QStringLiteral("直した件名"));
    EXPECT_EQ(w.record.Message_Subject, QStringLiteral("直した件名"));
    EXPECT_TRUE(w.memo1->toPlainText().startsWith(QStringLiteral("From:")));

    // ClearMessageView closes the view; the next HTML message makes a new one.
    QPointer<QWebEngineView> first = w.presenter->htmlView().view();
    w.presenter->ClearMessageView();
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(w.tabVisible(w.html));
    EXPECT_FALSE(w.actions["Zoom_IncMgn"]->isEnabled());
    EXPECT_TRUE(w.edits[7]->text().isEmpty());
    EXPECT_TRUE(w.record.Message_Subject.isEmpty());
    EXPECT_TRUE(w.editor->toPlainText().isEmpty());
    EXPECT_EQ(w.upper->currentWidget(), w.hint);

    // A stored message shown earlier (pmode bit 1) keeps storing off; ZOOM 120 is 1.2.
    w.context.mode.set(pv::ui::ViewMode::ShownStored);
    w.params.setValue(u"ZOOM", QStringLiteral("120"));
    w.actions["DBUpdate"]->setEnabled(false);
    w.presenter->ShowEmlMessage(
        w.writeMail("alt2.eml", multipartMail("alternative", {kPlainPart, kHtmlPart})));
    ASSERT_NE(w.presenter->htmlView().view(), nullptr);
    EXPECT_NE(w.presenter->htmlView().view(), first.data());
    EXPECT_DOUBLE_EQ(w.presenter->htmlView().view()->zoomFactor(), 1.2);
    EXPECT_FALSE(w.actions["DBUpdate"]->isEnabled());
    EXPECT_EQ(w.status->text(), QStringLiteral("メッセージを表示しました"));
}

TEST(MessageView, AttachmentRowsWithIconsAndOpenActions) {
    ViewWindow w;
    w.presenter->ShowEmlMessage(w.writeMail(
        "one.eml",
        multipartMail("mixed", {kPlainPart, attachmentPart("application/pdf", "見積書.pdf")})));
    EXPECT_EQ(w.pages->currentWidget(), w.att1);
    EXPECT_TRUE(w.tabVisible(w.att1));
    ASSERT_EQ(w.list1->count(), 1);
    EXPECT_EQ(w.list1->item(0)->text(), QStringLiteral("見積書.pdf"));
    ASSERT_NE(w.presenter->fileDetails(), nullptr);
    EXPECT_EQ(w.presenter->fileDetails()->Images().size(), 1);
    EXPECT_EQ(w.list1->item(0)->icon().name(), QStringLiteral("application-pdf"));
    EXPECT_EQ(w.list1->iconSize(), QSize(24, 24));
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("1"));
    EXPECT_TRUE(w.actions["OpenWithA1"]->isEnabled());
    EXPECT_TRUE(w.actions["OpenWith"]->isEnabled());
    EXPECT_FALSE(w.actions["Zoom_IncMgn"]->isEnabled());

    // Nameless and extensionless parts: "ver.dat" and the name, both with the ".dat" icon,
    // and no open actions.
    w.actions["OpenWithA1"]->setEnabled(false);
    w.actions["OpenWith"]->setEnabled(false);
    w.presenter->ShowEmlMessage(w.writeMail(
        "two.eml",
        multipartMail("mixed", {kPlainPart, attachmentPart("application/octet-stream", {}),
                                attachmentPart("application/octet-stream", "README")})));
    ASSERT_EQ(w.list1->count(), 2);
    const QString datIcon = TFileAssociationDetails::iconFor(QStringLiteral(".dat")).name();
    EXPECT_EQ(w.list1->item(0)->text(), QStringLiteral("ver.dat"));
    EXPECT_EQ(w.list1->item(1)->text(), QStringLiteral("README"));
    EXPECT_EQ(w.list1->item(0)->icon().name(), datIcon);
    EXPECT_EQ(w.list1->item(1)->icon().name(), datIcon);
    EXPECT_EQ(w.presenter->fileDetails()->Extensions(),
              (QStringList{QStringLiteral(".DAT"), QStringLiteral(".DAT")}));
    EXPECT_FALSE(w.actions["OpenWithA1"]->isEnabled());
    EXPECT_FALSE(w.actions["OpenWith"]->isEnabled());
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("1"));
}

TEST(MessageView, TnefDecodeRunsWhenItsRowIsListed) {
    ViewWindow w;
    w.presenter->ShowEmlMessage(w.writeMail(
        "tnef.eml",
        multipartMail("mixed", {kPlainPart, attachmentPart("application/ms-tnef", "winmail.dat"),
                                attachmentPart("image/png", "a.png")})));
    EXPECT_EQ(w.tnefRuns, QList<int>{1}); // run at once, with list I holding winmail.dat only
    EXPECT_EQ(w.list1->count(), 2);
    EXPECT_FALSE(w.presenter->shown().TnefFlg); // the last attachment examined was not TNEF
}

TEST(MessageView, SinglePartPlainAndUnreadableFiles) {
    ViewWindow w;
    w.pages->setCurrentWidget(w.biblio);
    w.presenter->ShowEmlMessage(
        w.writeMail("plain.eml", singleBodyMail("text/plain; charset=utf-8", "一行")));
    EXPECT_EQ(w.editor->toPlainText(), QStringLiteral("一行"));
    EXPECT_EQ(w.pages->currentWidget(), w.biblio);
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("1"));
    // A multipart text-only mail does not turn to the HTML page while that page is hidden.
    w.presenter->ShowEmlMessage(w.writeMail("mixed.eml", multipartMail("mixed", {kPlainPart})));
    EXPECT_EQ(w.pages->currentWidget(), w.biblio);
    EXPECT_FALSE(w.html->isVisible());

    // A missing file, or a file that holds no mail, is reported as such, never as a shown
    // message, and leaves nothing to store.
    struct Case {
        const char* what;
        QString path;
        QString error; // the error box holds it
    };
    const Case cases[] = {
        {"missing file", w.dir.filePath(QStringLiteral("missing.eml")), "missing.eml"},
        {"empty file", w.writeMail("empty.eml", QByteArray()), "メールファイルではありません"},
        {"binary file", w.writeMail("bin.eml", QByteArray("\x00\x01\xff\xfe", 4)),
         "メールファイルではありません"},
        {"text without headers", w.writeMail("note.eml", "Dear all,\r\nsee you.\r\n"),
         "メールファイルではありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.scripted.errors.clear();
        w.actions["DBUpdate"]->setEnabled(true);
        EXPECT_FALSE(w.presenter->ShowEmlMessage(c.path));
        ASSERT_EQ(w.scripted.errors.size(), 1);
        EXPECT_TRUE(w.scripted.errors[0].contains(c.error)) << w.scripted.errors[0].toStdString();
        EXPECT_NE(w.status->text(), QStringLiteral("メッセージを表示しました"));
        EXPECT_FALSE(w.actions["DBUpdate"]->isEnabled());
        EXPECT_TRUE(w.editor->toPlainText().isEmpty());
    }
}

TEST(MessageView, JapaneseCorpusMailRendersWithItsOwnImage) {
    const QString path = QStringLiteral(PV_CORPORA_DIR "/japanese/docomo-decomail.eml");
    if (!QFile::exists(path)) GTEST_SKIP() << "corpus not present: " << path.toStdString();
    ViewWindow w;
    w.presenter->ShowEmlMessage(path);
    // ISO-2022-JP HTML that declares its charset in a meta tag shows as decoded text.
    EXPECT_TRUE(w.pageText().contains(QStringLiteral("テストです")));
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("2"));
    EXPECT_EQ(w.presenter->htmlView().servedParts(), 1); // the cid: image, from the message
    EXPECT_EQ(w.list1->count(), 1);
    EXPECT_EQ(w.list1->item(0)->text(), QStringLiteral("ao_hatena.gif"));
}
