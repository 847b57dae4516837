/*
 * Shows HTML mails through the presenter of a ViewWindow and checks that the page can neither act
 * nor reach out by itself. Each mail is written to a file, shown, and then judged by the page
 * text, the view's URL and the scripted prompt, which records questions, errors and opened links.
 * The web view works asynchronously, so the tests run the event loop before they look at effects.
 * Links, large bodies and a view that is slow to come up are covered as well.
 */
#include "ViewFixture.h"

#include <QTcpServer>
#include <QTest>

using namespace pv::view;

namespace {

// Declares UTF-8, so that Japanese text written in this source is decoded correctly by the view.
QByteArray htmlMail(const QByteArray& html) {
    return singleBodyMail("text/html; charset=utf-8", html);
}

// Keeps the event loop running for the whole time. A plain sleep would stop the web view and the
// server signals as well.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(HtmlSafety, ScriptsDoNotRunAndNothingRemoteIsFetched) {
    // Plays the remote host on a free loopback port. It sends no answer, as a mere connection
    // already counts as a fetch.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // returns null.
        while (QTcpSocket* s = server.nextPendingConnection()) {
            ++connections;
            s->close();
        }
    });
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    ViewWindow w;
    // The mail tries stylesheet, preconnect, CSS background, image, frame and refresh, all aimed
    // at the same server, so a single counter covers them. The script would replace the visible
    // text.
    w.presenter->ShowEmlMessage(
        w.writeMail("hostile.eml", htmlMail("<html><head><link rel=\"stylesheet\" href=\"" + base +
                                            "/s.css\">"
                                            "<link rel=\"preconnect\" href=\"" +
                                            base +
                                            "/\">"
                                            "<style>body{background:url(" +
                                            base +
                                            "/bg.png)}</style></head><body>"
                                            "<p>visible text</p><img src=\"" +
                                            base +
                                            "/track.png\">"
                                            "<iframe src=\"" +
                                            base +
                                            "/frame.html\"></iframe>"
                                            "<script>document.body.innerHTML='SCRIPT RAN';</script>"
                                            "<meta http-equiv=\"refresh\" content=\"0;url=" +
                                            base +
                                            "/moved\">"
                                            "</body></html>")));
    // There is no signal for something that does not happen, so the page gets a fixed time in
    // which to try.
    settle(1500);
    const QString text = w.pageText();
    // Proves that the page was shown at all; on an empty page the checks that follow would pass
    // for nothing.
    EXPECT_TRUE(text.contains(QStringLiteral("visible text")));
    EXPECT_FALSE(text.contains(QStringLiteral("SCRIPT RAN")));
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(w.presenter->htmlView().view()->url(),
              w.presenter->htmlView().view()->page()->url()); // no refresh navigation
    // A followed refresh would have left an http address here.
    EXPECT_TRUE(w.presenter->htmlView().view()->url().scheme() == QLatin1String("pvmsg"));
}

TEST(HtmlSafety, LinkOpensOutsideOnlyAfterYes) {
    ViewWindow w;
    w.presenter->ShowEmlMessage(w.writeMail(
        "link.eml",
        htmlMail("<html><body style=\"margin:0\"><a href=\"https://example.com/offer\" "
                 "style=\"display:block;width:100%;height:400px;background:#ccf\">click</a>"
                 "</body></html>")));
    QWebEngineView* view = w.presenter->htmlView().view();
    ASSERT_NE(view, nullptr);
    const QUrl shown = view->url();
    // The web view draws and takes input in a child widget, its focus proxy, so a click sent to
    // the outer view would not reach the page.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    const auto click = [&] {
        // With no margin and a link 400 pixels high, the point (40, 40) lies inside the link.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(40, 40));
        // Waits up to 5 seconds, 50 times 100 ms, and stops at the first question.
        for (int i = 0; i < 50 && w.scripted.confirms.isEmpty(); ++i)
            settle(100);
    };
    w.scripted.answerYes = false;
    click();
    ASSERT_EQ(w.scripted.confirms.size(), 1);
    EXPECT_TRUE(w.scripted.confirms[0].contains(QStringLiteral("https://example.com/offer")));
    EXPECT_TRUE(w.scripted.opened.isEmpty());
    w.scripted.answerYes = true;
    // Without this the old question would end the wait in click at once, before the new one is
    // asked.
    w.scripted.confirms.clear();
    click();
    ASSERT_EQ(w.scripted.opened.size(), 1);
    EXPECT_EQ(w.scripted.opened[0], QUrl(QStringLiteral("https://example.com/offer")));
    EXPECT_EQ(view->url(), shown); // the view itself never navigated
}

TEST(HtmlSafety, LargeBodyShowsAndSlowViewIsReported) {
    ViewWindow w;
    QByteArray big = "<html><body>";
    // More than 3 MiB, beyond what QWebEngineView::setHtml can display.
    while (big.size() < 3 * 1024 * 1024)
        big += "<p>大きな本文の行です。大きな本文の行です。大きな本文の行です。</p>\n";
    // Stands at the very end, so finding it shows that the body was not cut off.
    big += "<p>END-MARKER</p></body></html>";
    w.presenter->ShowEmlMessage(w.writeMail("big.eml", htmlMail(big)));
    EXPECT_TRUE(w.pageText().contains(QStringLiteral("END-MARKER")));
    EXPECT_TRUE(w.scripted.errors.isEmpty());

    // A view that does not come up within the bound: the user is told, the load goes on.
    w.presenter->ClearMessageView();
    // With no time allowed, the wait for the fresh view gives up at once. The view was cleared
    // first so that a new one has to come up.
    w.presenter->htmlView().setReadyTimeout(0);
    w.presenter->ShowEmlMessage(w.writeMail("small.eml", htmlMail("<p>x</p>")));
    EXPECT_EQ(w.scripted.errors, QStringList{kHtmlViewNotReady});
    // The status still reports the message as shown, since the error does not stop the load.
    EXPECT_EQ(w.status->text(), QStringLiteral("メッセージを表示しました"));
}
