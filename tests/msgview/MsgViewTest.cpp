// ShowMsgMessage over the message view's controls: real .msg files from the corpus and small
// ones built here, a real web engine offscreen, prompts answered by script.
#include "MsgTestFiles.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "ViewFixture.h"
#include "app/msgview/MsgMessageView.h"
#include "core/shell/Delay.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <functional>

using pv::msgview::MsgMessageView;
using pvtest::ScriptedPrompt;
using pvtest::writeFile;

namespace {

// PV_CORPORA_DIR has to be a string literal macro from the build, because it is joined to the next
// literal at compile time. The trailing slash lets the tests append relative names such as
// "poi/x.msg" directly.
const QString kMsgDir = QStringLiteral(PV_CORPORA_DIR "/msg/");

// Bare property ids without a type: the TestProps map an id is put into decides the type it is
// written with, so kDelivery belongs in times and the text ids in unicode.
constexpr quint16 kHeaders = 0x007D, kMessageId = 0x1035, kSenderName = 0x0C1A,
                  kSenderAddress = 0x0C1F, kSubject = 0x0037, kBody = 0x1000, kDelivery = 0x0E06,
                  kDisplayName = 0x3001, kExtension = 0x3703, kLongFilename = 0x3707;

// A prompt that can act when it is shown (the add-in decrypting while the passphrase box is
// open).
class ActingPrompt : public ScriptedPrompt {
public:
    // Empty by default, in which case the prompt only records. It runs inside information(), so
    // whatever it changes on disk is in place before the view gets control back.
    std::function<void()> onInformation;
    // The call is recorded before the action runs, so the prompt is in the list even if the action
    // itself leads to further prompts.
    void information(QWidget* parent, const QString& text) override {
        ScriptedPrompt::information(parent, text);
        if (onInformation) onInformation();
    }
};

// The view window of the message view tests with ShowMsgMessage over it.
class MsgWindow : public ViewWindow {
public:
    MsgWindow() {
        // The hooks below capture this, so a MsgWindow must stay at its address for as long as msg
        // exists. The prompter is set in context before the view is constructed from it.
        const pv::view::MessageViewControls c = controls();
        pv::msgview::MsgViewHooks h;
        context.prompter = &prompt;
        // onPause runs before the real delay, so a test can start another load from within a load
        // that is still in progress. The delay then follows in either case.
        h.pause = [this](unsigned ms) {
            if (onPause) onPause();
            pv::shell::Delay(ms);
        };
        h.shown = [this] { ++shownCount; };
        msg = std::make_unique<MsgMessageView>(c, presenter.get(), context, h);
    }

    // A working copy of a corpus file in the temporary folder, as the open flow makes it.
    QString workingCopy(const QString& corpusFile) {
        // Only the file name is kept, so "poi/simple_test_msg.msg" becomes simple_test_msg.msg in
        // the temporary folder. Two corpus files with the same name would share one path. Working
        // on a copy also keeps the "tmp_" read copy, which is made beside the opened file, out of
        // the corpus.
        return pvtest::copyFile(kMsgDir + corpusFile,
                                dir.filePath(QFileInfo(corpusFile).fileName()));
    }

    // Fields are numbered from 1 as in the view, so edit(8), the subject, reads index 7. Zero is
    // not a valid n.
    QString edit(int n) const { return edits.at(n - 1)->text(); }
    QStringList rows() const {
        QStringList r;
        for (int i = 0; i < list1->count(); ++i)
            r << list1->item(i)->text();
        return r;
    }
    QWidget* currentPage() const { return pages->currentWidget(); }

    ActingPrompt prompt;
    std::function<void()> onPause;
    int shownCount = 0;
    // Declared last so that it is destroyed first: its hooks and context refer to prompt, onPause
    // and shownCount, which must outlive it.
    std::unique_ptr<MsgMessageView> msg;
};

// Checks the folder only. With a folder that lacks single files the tests still run, and then fail
// instead of being skipped.
bool corpusPresent() {
    return QFile::exists(kMsgDir);
}

// The arguments are UTC and the result is in the zone of the machine, so the expectation holds
// wherever the test runs: 2007-07-06 05:27:26 gives "2007/07/06 14:27:26" at UTC+9.
QString localText(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC)
        .toLocalTime()
        .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

// The picture is compared with nothing; the test fails only if it can't be saved. The failure is
// not fatal, so later checks still run.
void saveShot(QWidget& w, const QString& name) {
    QDir().mkpath(QStringLiteral(PV_MSGVIEW_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(PV_MSGVIEW_SCREENSHOT_DIR "/") + name));
}

// A PGP/MIME message as Outlook keeps it: the version part, then the ".asc" part.
pvtest::TestMessage pgpMimeMessage(const QString& body) {
    // Everything but the body is fixed, so a file can be overwritten with a second message that
    // differs in its body alone, as happens when the add-in decrypts it.
    pvtest::TestMessage m;
    m.props.unicode = {
        {kHeaders, QStringLiteral("Received: x\r\nContent-Type: multipart/encrypted; "
                                  "protocol=\"application/pgp-encrypted\"\r\n")},
        {kMessageId, QStringLiteral("<pgp1@example.jp>")},
        {kSenderName, QStringLiteral("山田 太郎 <taro@example.jp>")},
        {kSenderAddress, QStringLiteral("taro@example.jp")},
        {kSubject, QStringLiteral("暗号化メール")},
        {kBody, body},
    };
    m.props.times = {{kDelivery, QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3), Qt::UTC)}};
    pvtest::TestAttachment version;
    // With no file name or extension set, the display name is the only caption this attachment can
    // offer, and the tests expect it as the row text.
    version.props.unicode = {{kDisplayName, QStringLiteral("PGPMIME version")}};
    version.data = "Version: 1\r\n";
    pvtest::TestAttachment asc;
    // This attachment is what sets the message apart as encrypted: the tests expect code 3 from it
    // and expect it to be absent from the list.
    asc.props.unicode = {{kDisplayName, QStringLiteral("encrypted.asc")},
                         {kLongFilename, QStringLiteral("encrypted.asc")},
                         {kExtension, QStringLiteral(".asc")}};
    asc.data = "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n-----END PGP MESSAGE-----\r\n";
    m.attachments = {version, asc};
    return m;
}

// The tests look for "OpenPGP message" to tell the two bodies apart. It occurs once here and not
// at all in kDecryptedBody, so counting it shows how often this body was put into the pane.
const QString kPlaceholderBody =
    QStringLiteral("OpenPGP message\r\nThis message is encrypted.\r\n");
const QString kDecryptedBody = QStringLiteral("復号された本文です。\r\n");

} // namespace

TEST(MsgView, PlainBodyFillsFieldsPaneAndCodeOne) {
    if (!corpusPresent()) GTEST_SKIP() << "corpus " << kMsgDir.toStdString() << " not present";
    MsgWindow w;
    const QString path = w.workingCopy(QStringLiteral("poi/simple_test_msg.msg"));
    w.msg->ShowMsgMessage(path);

    EXPECT_TRUE(w.prompt.shown.isEmpty()) << w.prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(w.edit(1),
              QStringLiteral("<PGEFIIKPGDMKMJKEOPLDIEBICAAA.travis@overwrittenstack.com>"));
    EXPECT_EQ(w.edit(2), localText(2007, 7, 6, 5, 27, 26));
    EXPECT_EQ(w.edit(3), QString());
    EXPECT_EQ(w.edit(4), QStringLiteral("Travis Ferguson"));
    EXPECT_EQ(w.edit(5), QStringLiteral("travis@overwrittenstack.com"));
    EXPECT_EQ(w.edit(6), QStringLiteral("Travis Ferguson"));
    EXPECT_EQ(w.edit(7), QStringLiteral("travis@overwrittenstack.com"));
    EXPECT_EQ(w.edit(8), QStringLiteral("test message"));
    EXPECT_EQ(w.editor->toPlainText(), QStringLiteral("This is a test message."));
    EXPECT_EQ(w.upper->currentWidget(), w.editor);
    EXPECT_FALSE(w.memo1->toPlainText().isEmpty()); // the transport headers
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("1"));
    EXPECT_EQ(w.record.Message_ftype, QStringLiteral("2"));
    EXPECT_EQ(w.record.SourceFile, path);
    EXPECT_EQ(w.record.MailBody, w.editor->toPlainText());
    EXPECT_EQ(w.msg->MsgReadCounter, 1);
    EXPECT_TRUE(QFile::exists(MsgMessageView::readCopyPath(path)));
    // The read copy lies beside the opened file with "tmp_" before its name, and it still exists
    // after the load has ended.
    EXPECT_EQ(MsgMessageView::readCopyPath(path),
              w.dir.filePath(QStringLiteral("tmp_simple_test_msg.msg")));
    // No attachments: page index 0 with the HTML tab, no web view for a text-only message.
    EXPECT_EQ(w.currentPage(), w.html);
    EXPECT_FALSE(w.tabVisible(w.att1));
    EXPECT_EQ(w.presenter->htmlView().view(), nullptr);
    EXPECT_EQ(w.status->text(), QStringLiteral("メッセージを表示しました"));
    EXPECT_TRUE(w.actions["DBUpdate"]->isEnabled());
    EXPECT_EQ(w.shownCount, 1);

    // After a stored message was shown (pmode bit 1) the store action stays off.
    w.actions["DBUpdate"]->setEnabled(false);
    w.context.mode.set(pv::ui::ViewMode::ShownStored);
    w.msg->ShowMsgMessage(path);
    EXPECT_FALSE(w.actions["DBUpdate"]->isEnabled());
    EXPECT_EQ(w.edit(8), QStringLiteral("test message"));
}

TEST(MsgView, HtmlBodyGoesToTheHtmlViewWithCodeTwo) {
    if (!corpusPresent()) GTEST_SKIP() << "corpus " << kMsgDir.toStdString() << " not present";
    MsgWindow w;
    const QString path =
        w.workingCopy(QStringLiteral("hiraoka/test/newOutlook Microsoft Outlook test.msg"));
    w.msg->ShowMsgMessage(path);

    EXPECT_TRUE(w.prompt.shown.isEmpty()) << w.prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(w.edit(8), QStringLiteral("Microsoft Outlook テスト メッセージ"));
    EXPECT_EQ(w.edit(4), QStringLiteral("Microsoft Outlook"));
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("2"));
    EXPECT_EQ(w.presenter->shown().MDatType, 2);
    EXPECT_TRUE(w.tabVisible(w.html));
    EXPECT_EQ(w.currentPage(), w.html);
    EXPECT_TRUE(w.actions["Zoom_IncMgn"]->isEnabled());
    // Fatal on null because the next line dereferences the view.
    ASSERT_NE(w.presenter->htmlView().view(), nullptr);
    // The parameter is a percentage and the view takes a factor: 70 / 100 = 0.70.
    EXPECT_DOUBLE_EQ(w.presenter->htmlView().view()->zoomFactor(), 0.70); // "ZOOM" default
    EXPECT_EQ(w.params.value(u"ZOOM"), QStringLiteral("70"));
    const QString text = w.pageText();
    EXPECT_TRUE(text.contains(QStringLiteral("テスト"))) << text.toStdString();
    saveShot(w.window, QStringLiteral("msg-html.png"));
}

TEST(MsgView, AttachmentsAreListedOnPageOneWithIcons) {
    if (!corpusPresent()) GTEST_SKIP() << "corpus " << kMsgDir.toStdString() << " not present";
    MsgWindow w;
    const QString path = w.workingCopy(QStringLiteral("hiraoka/test/attachmentFiles.msg"));
    w.msg->ShowMsgMessage(path);

    EXPECT_TRUE(w.prompt.shown.isEmpty()) << w.prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(w.rows(), QStringList({QStringLiteral("jpg.jpg"), QStringLiteral("png.png"),
                                     QStringLiteral("tif.tif")}));
    for (int i = 0; i < w.list1->count(); ++i)
        EXPECT_FALSE(w.list1->item(i)->icon().isNull()) << i;
    EXPECT_TRUE(w.tabVisible(w.att1));
    EXPECT_EQ(w.currentPage(), w.att1);
    EXPECT_FALSE(w.tabVisible(w.html));
    EXPECT_TRUE(w.actions["OpenWithA1"]->isEnabled());
    EXPECT_TRUE(w.actions["OpenWith"]->isEnabled());
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("1"));
    EXPECT_EQ(w.editor->toPlainText().trimmed(), QStringLiteral("attachmentFiles"));
    EXPECT_EQ(w.edit(1), QStringLiteral("<000001da0c5d$22ab1460$68013d20$@hmailserver.test>"));
    // A row's content is found again through the opened item by its caption.
    pv::Result<pv::msg::OlAttachment> png = w.msg->attachmentByName(QStringLiteral("png.png"));
    // Fatal checks, since png-> may be used only on a successful result, and its content only if
    // reading that succeeded too.
    ASSERT_TRUE(png.ok()) << png.error().toStdString();
    ASSERT_TRUE(png->content().ok());
    // The start of the PNG signature. The hex escape ends after 89 because P is not a hex digit.
    EXPECT_TRUE(png->content()->startsWith("\x89PNG"));
    EXPECT_FALSE(w.msg->attachmentByName(QStringLiteral("none.txt")).ok());
    saveShot(w.window, QStringLiteral("msg-attachments.png"));
    // Changes the page only for the second picture, so it has to come after the checks on the
    // current page.
    w.pages->setCurrentWidget(w.biblio);
    saveShot(w.window, QStringLiteral("msg-bibliographic.png"));
}

TEST(MsgView, AscAttachmentGivesCodeThreeWithoutPrompt) {
    MsgWindow w;
    const QString path = w.dir.filePath(QStringLiteral("pgp.msg"));
    writeFile(path, pvtest::buildMsg(pgpMimeMessage(kDecryptedBody)));
    w.msg->ShowMsgMessage(path);

    EXPECT_TRUE(w.prompt.shown.isEmpty()) << w.prompt.texts().join(u'|').toStdString();
    // The code does not depend on the body: it is 3 here with readable text and 3 again in the
    // next test with the placeholder.
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("3"));
    EXPECT_EQ(w.presenter->shown().MDatType, 3);
    EXPECT_EQ(w.rows(), QStringList({QStringLiteral("PGPMIME version")}));
    EXPECT_TRUE(w.editor->toPlainText().contains(QStringLiteral("復号された本文です。")));
    // The sender name property holds a name followed by the address in angle brackets; field 4 is
    // expected to show the bare address.
    EXPECT_EQ(w.edit(4), QStringLiteral("taro@example.jp"));
    EXPECT_EQ(w.msg->MsgReadCounter, 1);
    EXPECT_EQ(w.status->text(), QStringLiteral("メッセージを表示しました"));
}

TEST(MsgView, PlaceholderAsksForThePassphraseAndReadsAgain) {
    MsgWindow w;
    const QString path = w.dir.filePath(QStringLiteral("pgp.msg"));
    writeFile(path, pvtest::buildMsg(pgpMimeMessage(kPlaceholderBody)));

    // The add-in decrypts while the passphrase box is open: one prompt, one re-read, the
    // decrypted body, and the list not repeated by the re-read.
    w.prompt.onInformation = [&] {
        // Replaces the file under the same path while the prompt is still open, so the read that
        // follows the prompt already finds the decrypted body.
        writeFile(path, pvtest::buildMsg(pgpMimeMessage(kDecryptedBody)));
    };
    w.msg->ShowMsgMessage(path);
    EXPECT_EQ(w.prompt.texts(), QStringList({pv::msgview::kPassphrasePrompt}));
    // One read that met the placeholder plus one after the prompt.
    EXPECT_EQ(w.msg->MsgReadCounter, 2);
    EXPECT_TRUE(w.editor->toPlainText().contains(QStringLiteral("復号された本文です。")));
    EXPECT_FALSE(w.editor->toPlainText().contains(QStringLiteral("OpenPGP message")));
    EXPECT_EQ(w.rows(), QStringList({QStringLiteral("PGPMIME version")}));
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("3"));
    EXPECT_EQ(w.status->text(), QStringLiteral("メッセージを表示しました"));

    // It never decrypts: the passphrase is asked for until the message has been read more
    // than four times, then the load ends with the unstable-environment text.
    w.prompt.onInformation = nullptr;
    w.prompt.shown.clear();
    writeFile(path, pvtest::buildMsg(pgpMimeMessage(kPlaceholderBody)));
    // Starts from a fresh count, so that the 5 checked below belongs to this load alone.
    w.msg->resetMsgReadCounter();
    w.msg->ShowMsgMessage(path);
    // Reads 1 to 4 each find the placeholder and ask once. Read 5 exceeds the limit of four and
    // brings the final text instead of a fifth request: five prompts for five reads.
    QStringList expected(4, pv::msgview::kPassphrasePrompt);
    expected << pv::msgview::kGpgUnstable;
    EXPECT_EQ(w.prompt.texts(), expected);
    EXPECT_EQ(w.msg->MsgReadCounter, 5);
    // The placeholder body, read once more and appended, stays in the pane.
    EXPECT_EQ(w.editor->toPlainText().count(QStringLiteral("OpenPGP message")), 2);
    EXPECT_EQ(w.record.Message_dtype, QStringLiteral("3"));
    EXPECT_EQ(w.rows(), QStringList({QStringLiteral("PGPMIME version")}));
}

TEST(MsgView, UnreadableFilesReportAndLeaveTheViewCleared) {
    MsgWindow w;
    // A message shown before, so that clearing is visible.
    const QString good = w.dir.filePath(QStringLiteral("good.msg"));
    writeFile(good, pvtest::buildMsg(pgpMimeMessage(kDecryptedBody)));
    w.msg->ShowMsgMessage(good);
    // One row here gives the later check for zero rows its meaning. Only the first case starts
    // from this filled view; the others start from what the case before them left.
    ASSERT_EQ(w.list1->count(), 1);

    struct Case {
        // Serves both as the file name and as the trace label, and is converted with fromLatin1,
        // so it should stay plain ASCII.
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // The explicit length in the last case is needed because its data begins with a zero byte,
    // where a length taken from the string would be 0 and repeat the empty case. 13 is five
    // escaped bytes, the seven characters of " binary" and the literal's closing zero.
    const Case cases[] = {
        {"not-compound.msg", QByteArray("From: a@example.jp\r\n\r\nnot a compound file\r\n"),
         pv::msg::kOpenFailedText},
        {"empty.msg", QByteArray(), pv::msg::kOpenFailedText},
        {"binary.msg", QByteArray("\x00\x01\x02\xff\xfe binary", 13), pv::msg::kOpenFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.prompt.shown.clear();
        // Cleared so that the success text of an earlier load can't be mistaken for this one's.
        w.status->clear();
        const QString path = w.dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.bytes);
        w.msg->ShowMsgMessage(path);
        // Fatal, because the next lines index the first entry.
        ASSERT_EQ(w.prompt.shown.size(), 1);
        EXPECT_EQ(w.prompt.shown[0].kind, ScriptedPrompt::Kind::Error);
        EXPECT_EQ(w.prompt.shown[0].text, c.text);
        EXPECT_EQ(w.list1->count(), 0);
        EXPECT_FALSE(w.tabVisible(w.att1));
        EXPECT_EQ(w.editor->toPlainText(), QString());
        EXPECT_EQ(w.edit(8), QString());
        EXPECT_NE(w.status->text(), QStringLiteral("メッセージを表示しました"));
        EXPECT_EQ(w.msg->LMItem, nullptr);
    }
}

// A message that never passed a mail server (no transport headers, as sent items and drafts)
// is shown with an empty Memo1 instead of being refused.
TEST(MsgView, AMessageWithoutTransportHeadersIsShown) {
    MsgWindow w;
    pvtest::TestMessage noHeaders = pgpMimeMessage(kDecryptedBody);
    // Removes the property altogether, which differs from storing an empty string under the id.
    noHeaders.props.unicode.erase(kHeaders);
    const QString path = w.dir.filePath(QStringLiteral("no-headers.msg"));
    writeFile(path, pvtest::buildMsg(noHeaders));
    w.msg->ShowMsgMessage(path);
    EXPECT_EQ(w.prompt.shown.size(), 0) << w.prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(w.memo1->toPlainText(), QString());
    EXPECT_EQ(w.status->text(), QStringLiteral("メッセージを表示しました"));
    EXPECT_FALSE(w.edit(8).isEmpty());
}

TEST(MsgView, DamagedCorpusFilesEndInAMessageOrAView) {
    if (!corpusPresent()) GTEST_SKIP() << "corpus " << kMsgDir.toStdString() << " not present";
    MsgWindow w;
    const QStringList files =
        QDir(kMsgDir + QStringLiteral("poi/")).entryList({QStringLiteral("clusterfuzz*.msg")});
    // Without this an empty match would let the loop, and so the test, pass without reading a
    // file.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        w.prompt.shown.clear();
        // The outcome is read from the status text, so a leftover success text would make a
        // refused file count as shown.
        w.status->clear();
        w.msg->ShowMsgMessage(w.workingCopy(QStringLiteral("poi/") + f));
        const bool shown = w.status->text() == QStringLiteral("メッセージを表示しました");
        // The two outcomes exclude each other: a shown message comes without a prompt, a refused
        // one with exactly one. Which of them a damaged file gets is left open.
        EXPECT_EQ(w.prompt.shown.size(), shown ? 0 : 1)
            << w.prompt.texts().join(u'|').toStdString();
    }
}

TEST(MsgView, ALoadStartedDuringAPauseWins) {
    if (!corpusPresent()) GTEST_SKIP() << "corpus " << kMsgDir.toStdString() << " not present";
    MsgWindow w;
    const QString first = w.workingCopy(QStringLiteral("hiraoka/test/attachmentFiles.msg"));
    const QString second = w.workingCopy(QStringLiteral("poi/simple_test_msg.msg"));
    // A second message arrives (a drop, say) while the first load pauses.
    bool started = false;
    w.onPause = [&] {
        // The second load pauses through the same hook. Without the flag, set before the nested
        // call, each pause would start yet another load without end.
        if (started) return;
        started = true;
        w.msg->ShowMsgMessage(second);
    };
    // The nested load runs to its end inside this call. The first load then resumes after its
    // pause and has to leave the fields, list and pane of the second untouched.
    w.msg->ShowMsgMessage(first);
    EXPECT_EQ(w.record.SourceFile, second);
    EXPECT_EQ(w.edit(8), QStringLiteral("test message"));
    // The first file has three attachments and the second none, so a single row here would come
    // from the outdated load.
    EXPECT_EQ(w.list1->count(), 0);
    EXPECT_EQ(w.editor->toPlainText(), QStringLiteral("This is a test message."));
    // Two loads were started but only the second reports itself as shown; the overtaken one must
    // end without calling the hook.
    EXPECT_EQ(w.shownCount, 1);
}
