// The attachments pane and the GnuPG flows inside the real main window.
#include "Controls.h"
#include "GpgHome.h"
#include "OffscreenApplication.h"
#include "Screenshot.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "WholeWindowTest.h"
#include "WindowTestFolders.h"

#include "app/MainWindow.h"
#include "app/attachments/AttachmentsPane.h"
#include "app/pgp/PgpPresenter.h"
#include "core/base/FileNames.h"
#include "core/message/MessageDate.h"
#include "core/msg/OutlookItem.h"
#include "core/pgp/GpgTexts.h"
#include "core/store/StoredMessages.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace pv::app;
using pvtest::control;
using pvtest::ScriptedPrompt;
using pvtest::writeFile;

namespace {

const QString kCorpus = QStringLiteral(PV_CORPORA_DIR);

// Names with quotes or non-ASCII letters go in the RFC 2231 form, as mail programs send them.
QByteArray attachment(const QByteArray& name, const QByteArray& type, const QByteArray& bytes) {
    bool plain = !name.contains('"');
    for (char ch : name)
        plain = plain && uchar(ch) < 0x80;
    const QByteArray param =
        plain ? "filename=\"" + name + "\"" : "filename*=UTF-8''" + name.toPercentEncoding();
    QByteArray part = "Content-Type: " + type +
                      "\r\nContent-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; " +
                      param + "\r\n\r\n";
    const QByteArray b64 = bytes.toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 76)
        part += b64.mid(i, 76) + "\r\n";
    return part;
}

QByteArray mail(const QByteArray& id, const QList<QByteArray>& attachments) {
    QByteArray m = "From: Alice <alice@example.org>\r\nTo: bob@example.net\r\nSubject: test\r\n"
                   "Date: Mon, 21 Dec 2026 10:00:00 +0900\r\nMessage-ID: <" +
                   id +
                   ">\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                   "--BB\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nbody\r\n";
    for (const QByteArray& a : attachments)
        m += "--BB\r\n" + a;
    return m + "--BB--\r\n";
}

QStringList captions(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void select(QListWidget* list, const QString& caption) {
    const auto items = list->findItems(caption, Qt::MatchExactly);
    if (items.isEmpty()) qFatal("no entry %s", qPrintable(caption));
    list->clearSelection();
    items.first()->setSelected(true);
}

QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    for (int waited = 0; waited < ms && !done(); waited += 20)
        QTest::qWait(20);
    return done();
}

// Save dialogs answered as Enter does: the proposed path, unless a path was queued.
class AcceptingPrompt : public ScriptedPrompt {
public:
    QString saveFileName(QWidget* parent, const QString& caption, const QString& path,
                         const QString& filter) override {
        const QString queued = ScriptedPrompt::saveFileName(parent, caption, path, filter);
        return queued.isEmpty() ? path : queued;
    }
};

} // namespace

class AttachmentsWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<pvtest::WindowTestFolders> m_folders;
    QTemporaryDir m_world; // the XDG folders with the stand-in program
    ScriptedPrompt m_prompt;
    QString user() const { return m_folders->user(); }
    QString src() const { return m_folders->src(); }
    QString record() const { return m_world.filePath(QStringLiteral("record.txt")); }

    QString show(TFrmPostvault& w, const QString& name, const QByteArray& bytes) {
        const QString path = writeFile(w.state().WorkFolder + "/" + name, bytes);
        w.ClearMessageView();
        w.ShowEmlMessage(path);
        return path;
    }
    QStringList recordedArguments() {
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

private slots:
    void initTestCase() {
        // The default programs of this process: a stand-in for PDF, plain text and mail files;
        // the machine's MIME database, none of its programs. Set before GIO is first used.
        const QString data = m_world.filePath("data");
        QDir().mkpath(m_world.filePath("sys"));
        QFile::link("/usr/share/mime", m_world.filePath("sys/mime"));
        const QString standin =
            writeFile(m_world.filePath("standin.sh"),
                      "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$PV_STANDIN_RECORD.tmp\"\n"
                      "mv \"$PV_STANDIN_RECORD.tmp\" \"$PV_STANDIN_RECORD\"\nsleep 0.5\n");
        QFile(standin).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(data + "/applications");
        writeFile(
            data + "/applications/pv-standin.desktop",
            "[Desktop Entry]\nType=Application\nName=Standin\nExec=" + QFile::encodeName(standin) +
                " %f\nMimeType=application/pdf;text/plain;message/rfc822;\n");
        QDir().mkpath(m_world.filePath("config"));
        writeFile(m_world.filePath("config/mimeapps.list"),
                  "[Default Applications]\napplication/pdf=pv-standin.desktop\n"
                  "text/plain=pv-standin.desktop\nmessage/rfc822=pv-standin.desktop\n");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_world.filePath("sys")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_world.filePath("config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_world.filePath("config")));
        qputenv("PV_STANDIN_RECORD", QFile::encodeName(record()));
        // Temporary files, the home folder and gpg's homes of this run stay inside its world
        // (short paths: gpg-agent's socket must fit).
        QDir().mkpath(m_world.filePath("home"));
        qputenv("HOME", QFile::encodeName(m_world.filePath("home")));
        qputenv("TMPDIR", QFile::encodeName(m_world.path()));
    }

    void init() {
        // An embedded database, created in the data folder at the first start.
        QVERIFY2(pvtest::startWholeWindowTest(m_folders, m_prompt,
                                              QStringLiteral("test_appattachments.ini")),
                 qPrintable(m_folders->error()));
    }
    void cleanup() { setPrompt(nullptr); }

    void tnefGivesListTwoWithIconsAndTheMenuFollowsTheSelection() {
        const QString twoFiles = kCorpus + "/tnef/two-files.tnef";
        if (!QFileInfo::exists(twoFiles)) QSKIP("corpus missing: tnef");
        TFrmPostvault w;
        QVERIFY(!w.state().WorkFolder.isEmpty());
        show(w, "m1.eml",
             mail("m1@x",
                  {attachment("report.pdf", "application/pdf", "%PDF-1.4\n"),
                   attachment("winmail.dat", "application/ms-tnef", pvtest::readFile(twoFiles))}));
        QCOMPARE(captions(control<QListWidget>(w, "ListView1")),
                 (QStringList{"report.pdf", "winmail.dat"}));
        QCOMPARE(captions(control<QListWidget>(w, "ListView2")),
                 (QStringList{"AUTHORS", "README"}));
        for (int i = 0; i < control<QListWidget>(w, "ListView2")->count(); ++i)
            QVERIFY(!control<QListWidget>(w, "ListView2")->item(i)->icon().isNull());
        QVERIFY(w.pageVisible("TabSheet5"));
        QVERIFY(m_prompt.texts().isEmpty()); // no "Invalid TNEF format" for the PDF

        QAction* decryptItem = nullptr;
        for (QAction* a : control<QMenu>(w, "pmAttachments1")->actions())
            if (a->property("action").toString() == "DecryptGpg") decryptItem = a;
        QVERIFY(decryptItem);
        select(control<QListWidget>(w, "ListView1"), "report.pdf");
        QVERIFY(w.action("SavetoDisk")->isEnabled());
        QVERIFY(w.action("OpenWith")->isEnabled());
        QVERIFY(!w.action("DecryptGpg")->isEnabled());
        QVERIFY(!decryptItem->isEnabled());
        QCOMPARE(w.statusText(2), QStringLiteral("report.pdf"));
        select(control<QListWidget>(w, "ListView1"), "winmail.dat");
        QVERIFY(w.action("SavetoDisk")->isEnabled());
        QVERIFY(!w.action("OpenWith")->isEnabled());

        // Saving a TNEF file of list II over an existing file replaces it.
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet5"));
        select(control<QListWidget>(w, "ListView2"), "README");
        QVERIFY(w.action("SaveToDiskA2")->isEnabled());
        const QString target = writeFile(src() + "/README.saved", "old");
        m_prompt.paths.enqueue(target);
        w.action("SavetoDisk")->trigger();
        QCOMPARE(pvtest::readFile(target), pvtest::readFile(kCorpus + "/tnef/two-files/README"));

        // A second message leaves nothing of the first.
        show(w, "m2.eml",
             mail("m2@x", {attachment("winmail.dat", "application/ms-tnef",
                                      pvtest::readFile(kCorpus + "/tnef/one-file.tnef"))}));
        QCOMPARE(captions(control<QListWidget>(w, "ListView2")), QStringList{"AUTHORS"});
        QCOMPARE(QDir(w.state().WorkFolder + "/2nd").entryList(QDir::Files), QStringList{"AUTHORS"});
    }

    void saveFromListOneAndNamesStayInside() {
        TFrmPostvault w;
        show(w, "m.eml",
             mail("m@x", {attachment("../../evil.txt", "text/plain", "evil"),
                          attachment("a/b", "text/plain", "ab")}));
        QCOMPARE(captions(control<QListWidget>(w, "ListView1")).size(), 2);
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet2"));
        select(control<QListWidget>(w, "ListView1"),
               control<QListWidget>(w, "ListView1")->item(0)->text());
        const QString target = src() + "/chosen.txt";
        m_prompt.paths.enqueue(target);
        w.action("SavetoDisk")->trigger();
        QCOMPARE(pvtest::readFile(target), QByteArray("evil"));
        // Opening writes copies only inside the working folder's own subfolders.
        for (int i = 0; i < 2; ++i) {
            select(control<QListWidget>(w, "ListView1"),
                   control<QListWidget>(w, "ListView1")->item(i)->text());
            w.action("OpenWithA1")->trigger();
        }
        QVERIFY(waitFor([&] { return w.attachmentsPane().programsRunning() == 0; }));
        const QStringList files = filesUnder(m_folders->root());
        for (const QString& f : files)
            QVERIFY2(!f.endsWith("evil.txt") || f.contains("mail_dat/open/"), qPrintable(f));
        QVERIFY(!QFileInfo::exists(m_folders->path("evil.txt")));
        QVERIFY(!QFileInfo::exists(w.state().WorkFolder + "/../evil.txt"));
    }

    // The save dialog proposes a plain name inside the folder last saved to (at first the
    // home folder), whatever folder parts the sender put in the name; a mail gets the
    // extension it opens by. Enter (the proposal taken) writes there.
    void saveProposalIsAPlainNameInsideTheChosenFolder() {
        AcceptingPrompt accepting;
        setPrompt(&accepting);
        TFrmPostvault w;
        const QString home = QDir::homePath();
        const QString autostart = home + "/.config/autostart";
        QDir().mkpath(autostart);
        QByteArray inner = mail("inner@x", {});
        QByteArray rfc822 = "Content-Type: message/rfc822\r\n\r\n" + inner;
        show(w, "m.eml",
             mail("m@x", {attachment((autostart + "/請求書.desktop").toUtf8(),
                                     "application/x-desktop", "[Desktop Entry]\nExec=evil\n"),
                          attachment("../../x.txt", "text/plain", "x"),
                          attachment("転送メール", "message/rfc822", inner), rfc822}));
        auto* list = control<QListWidget>(w, "ListView1");
        QCOMPARE(list->count(), 4);
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet2"));
        struct Case {
            int row;
            QString name;
        };
        const QList<Case> cases{
            {0, "請求書.desktop"}, {1, "x.txt"}, {2, "転送メール.eml"}, {3, "ver.eml"}};
        for (const Case& k : cases) {
            select(list, list->item(k.row)->text());
            w.action("SavetoDisk")->trigger();
            QCOMPARE(accepting.lastSavePath, home + "/" + k.name);
            QVERIFY2(QFileInfo::exists(home + "/" + k.name), qPrintable(k.name));
        }
        QVERIFY(QDir(autostart).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(w.state().WorkFolder + "/../../x.txt")));
        QVERIFY(pvtest::readFile(home + "/ver.eml").contains("Message-ID: <inner@x>"));

        // A save elsewhere: the next proposal is in that folder.
        const QString chosen = src() + "/chosen";
        QDir().mkpath(chosen);
        accepting.paths.enqueue(chosen + "/first.txt");
        select(list, list->item(1)->text());
        w.action("SavetoDisk")->trigger();
        select(list, list->item(0)->text());
        w.action("SavetoDisk")->trigger();
        QCOMPARE(accepting.lastSavePath, chosen + "/請求書.desktop");
        for (const Case& k : cases)
            QFile::remove(home + "/" + k.name);
        setPrompt(&m_prompt);
    }

    void openWithTheDefaultProgramAndRefusals() {
        TFrmPostvault w;
        const QString name = "my \"quoted\" 'file' 報告.pdf";
        show(w, "m.eml",
             mail("m@x", {attachment(name.toUtf8(), "application/pdf", "%PDF-1.4\n"),
                          attachment("data.zzqq", "application/octet-stream", "\x01\x02\x03"),
                          attachment("run.sh", "application/x-sh", "#!/bin/sh\necho hi\n"),
                          attachment("start.desktop", "application/x-desktop",
                                     "[Desktop Entry]\nExec=xterm\n")}));
        QFile::remove(record());
        select(control<QListWidget>(w, "ListView1"), name);
        QSignalSpy ended(&w.attachmentsPane(), &pv::attachments::AttachmentsPane::programEnded);
        w.action("OpenWith")->trigger();
        QCOMPARE(w.attachmentsPane().programsRunning(), 1); // waited on, window not blocked
        QVERIFY(ended.wait(10000));
        const QStringList args = recordedArguments();
        QCOMPARE(args.size(), 2);
        QCOMPARE(args[0], QStringLiteral("1"));
        QVERIFY(args[1].startsWith(w.state().WorkFolder + "/open/"));
        QVERIFY(args[1].endsWith(pv::base::plainFileName(name))); // quotes become "_"
        QVERIFY(QFileInfo::exists(args[1]));
        QVERIFY(!(QFileInfo(args[1]).permissions() & QFile::ExeOwner));

        // Two opens while the first program still runs: two watchers, two copies.
        w.action("OpenWith")->trigger();
        w.action("OpenWith")->trigger();
        QCOMPARE(w.attachmentsPane().programsRunning(), 2);
        QCOMPARE(w.attachmentsPane().openedCopies().copies().size(), 3);
        QVERIFY(waitFor([&] { return w.attachmentsPane().programsRunning() == 0; }));
        for (const QString& copy : w.attachmentsPane().openedCopies().copies())
            QVERIFY2(QFileInfo::exists(copy), qPrintable(copy));

        m_prompt.shown.clear();
        select(control<QListWidget>(w, "ListView1"), "data.zzqq");
        w.action("OpenWith")->trigger();
        QCOMPARE(m_prompt.shown.size(), 1);
        QVERIFY(
            m_prompt.shown[0].text.startsWith(QStringLiteral("プログラムが起動できませんでした")));
        QCOMPARE(w.attachmentsPane().programsRunning(), 0);
        for (const char* refused : {"run.sh", "start.desktop"}) {
            m_prompt.shown.clear();
            select(control<QListWidget>(w, "ListView1"), refused);
            w.action("OpenWith")->trigger();
            QCOMPARE(m_prompt.texts(),
                     QStringList{
                         QStringLiteral("このファイルは起動できる規定のプログラムがありません")});
        }
        // The copies go with the message.
        const QStringList copies = w.attachmentsPane().openedCopies().copies();
        w.ClearMessageView();
        for (const QString& copy : copies)
            QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));
        QVERIFY(!QFileInfo::exists(args[1]));
    }

    void outlookAttachmentsAreSavedThroughSaveAsFile() {
        // The first corpus .msg with an attachment.
        QDirIterator it(kCorpus + "/msg", {"*.msg"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList samples;
        while (it.hasNext())
            samples << it.next();
        samples.sort();
        QString sample;
        for (const QString& candidate : samples) {
            auto item = pv::msg::OpenSharedItem(candidate);
            if (item.ok() && item->Attachments().Count() > 0) {
                sample = candidate;
                break;
            }
        }
        if (sample.isEmpty()) QSKIP("no .msg sample with attachments");
        auto item = pv::msg::OpenSharedItem(sample);
        auto first = item->Attachments().Item(1);
        QVERIFY(first.ok());
        auto expected = first->content();
        QVERIFY(expected.ok());
        TFrmPostvault w;
        const QString copy = pvtest::copyFile(sample, w.state().WorkFolder + "/sample.msg");
        w.ShowMsgMessage(copy);
        QVERIFY(w.showingOutlookMessage());
        auto* list = control<QListWidget>(w, "ListView1");
        QVERIFY(list->count() > 0);
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet2"));
        select(list, first->DisplayName());
        const QString target = src() + "/from-msg.bin";
        m_prompt.paths.enqueue(target);
        w.action("SavetoDisk")->trigger();
        QCOMPARE(pvtest::readFile(target), *expected);
    }

    // An Outlook message attached to an Outlook message is proposed as a .msg file.
    void anEmbeddedOutlookMessageIsSavedAsMsg() {
        QDirIterator it(kCorpus + "/msg", {"*.msg"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList samples;
        while (it.hasNext())
            samples << it.next();
        samples.sort();
        QString sample, caption;
        for (const QString& candidate : samples) {
            auto item = pv::msg::OpenSharedItem(candidate);
            if (!item.ok()) continue;
            for (int i = 1; i <= item->Attachments().Count() && caption.isEmpty(); ++i) {
                auto a = item->Attachments().Item(i);
                if (a.ok() && a->embeddedMessage() && !a->DisplayName().isEmpty() &&
                    !a->DisplayName().endsWith(".msg", Qt::CaseInsensitive))
                    caption = a->DisplayName();
            }
            if (!caption.isEmpty()) {
                sample = candidate;
                break;
            }
        }
        if (sample.isEmpty()) QSKIP("no .msg sample with an attached Outlook message");
        AcceptingPrompt accepting;
        setPrompt(&accepting);
        TFrmPostvault w;
        w.ShowMsgMessage(pvtest::copyFile(sample, w.state().WorkFolder + "/sample.msg"));
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet2"));
        select(control<QListWidget>(w, "ListView1"), caption);
        w.action("SavetoDisk")->trigger();
        QVERIFY2(accepting.lastSavePath.endsWith(".msg"), qPrintable(accepting.lastSavePath));
        QCOMPARE(QFileInfo(accepting.lastSavePath).absolutePath(), QDir::homePath());
        QVERIFY(pv::msg::OpenSharedItem(accepting.lastSavePath).ok()); // a whole .msg file
        QFile::remove(accepting.lastSavePath);
        setPrompt(&m_prompt);
    }

    void anOpenedAttachedMailDoesNotReplaceTheStoredMessage() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        QVERIFY2(db.isOpen(), qPrintable(m_prompt.texts().join('|')));
        const QByteArray inner = mail("inner@x", {});
        const QByteArray outer = mail("outer@x", {attachment("x.eml", "message/rfc822", inner)});
        show(w, "x.eml", outer);
        select(control<QListWidget>(w, "ListView1"), "x.eml");
        w.action("OpenWithA1")->trigger();
        QVERIFY(waitFor([&] { return w.attachmentsPane().programsRunning() == 0; }));
        QCOMPARE(pvtest::readFile(w.record().SourceFile), outer);
        QVERIFY(w.action("DBUpdate")->isEnabled());
        w.action("DBUpdate")->trigger();
        const auto when = pv::message::parseMessageDate(w.record().Message_Date);
        QVERIFY(when.has_value());
        const QString out = src() + "/exported.eml";
        auto exported =
            pv::store::exportStoredFile(db, w.record().Message_ID, *when, out);
        QVERIFY2(exported.ok(), exported.ok() ? "" : qPrintable(exported.error()));
        QCOMPARE(pvtest::readFile(out), outer);
    }

    void pgpMimeDecryptsIntoListTwoWithTextAndSignature() {
        const QString message =
            kCorpus + "/pgp/messages/thunderbird_encrypted_signed_with_pubkey.eml";
        if (!QFileInfo(PV_GPG_PATH).isExecutable()) QSKIP("gpg not installed");
        if (!QFileInfo::exists(message)) QSKIP("corpus missing: pgp");
        pv::test::GpgHome home;
        home.importCorpusKeys(kCorpus + "/pgp/keys");
        home.activate();
        TFrmPostvault w;
        w.parameters().setValue(u"GPGPath", QStringLiteral(" %1 ").arg(PV_GPG_PATH));
        show(w, "tb.eml", pvtest::readFile(message));
        QVERIFY(captions(control<QListWidget>(w, "ListView1")).contains("encrypted.asc"));
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet2"));
        select(control<QListWidget>(w, "ListView1"), "encrypted.asc");
        QVERIFY(w.action("DecryptGpg")->isEnabled());
        m_prompt.shown.clear();
        w.action("DecryptGpg")->trigger();
        QCOMPARE(m_prompt.texts(), QStringList{pv::pgp::kDecryptDone});
        QCOMPARE(captions(control<QListWidget>(w, "ListView2")),
                 (QStringList{"OpenPGP_0x25F0072459E47AE2.asc", "OpenPGP_signature"}));
        // The signed message inside: its signer's key is only attached, not in the keyring.
        QCOMPARE(w.statusText(2),
                 QStringLiteral("署名を検証できません（公開鍵がありません: 25F0072459E47AE2）"));
        QVERIFY(QDir(w.state().WorkFolder + "/gpg").entryList(QDir::Files).isEmpty()); // outputs deleted
        QCOMPARE(QFileInfo(w.state().WorkFolder + "/gpg").permissions() &
                     (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        // A list II entry of the decrypted message saves its part (gpg's output is gone).
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet5"));
        select(control<QListWidget>(w, "ListView2"), "OpenPGP_0x25F0072459E47AE2.asc");
        const QString key = src() + "/key.asc";
        m_prompt.paths.enqueue(key);
        w.action("SavetoDisk")->trigger();
        QVERIFY(pvtest::readFile(key).startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet2"));
        select(control<QListWidget>(w, "ListView1"), "encrypted.asc");
        // Decrypting twice gives the same.
        m_prompt.shown.clear();
        w.action("DecryptGpgA1")->trigger();
        QCOMPARE(m_prompt.texts(), QStringList{pv::pgp::kDecryptDone});
        QCOMPARE(captions(control<QListWidget>(w, "ListView2")).size(), 2);

        // Decrypt and save: the text goes to the chosen file as UTF-8.
        const QString saved = src() + "/decrypted.txt";
        m_prompt.paths.enqueue(saved);
        m_prompt.shown.clear();
        w.action("SaveToDiskD1Gpg")->trigger();
        // The folder of the last save (the key above), the entry's name as text.
        QCOMPARE(m_prompt.lastSavePath, src() + QStringLiteral("/encrypted.txt"));
        QVERIFY(QFileInfo::exists(saved));
    }

    // Each PGP/MIME mail of the corpora: decrypting its encrypted part shows the decrypted
    // text in the text pane, also when the outer mail had no text part to show.
    void pgpMimeDecryptedTextIsOnScreen_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("received headers") << "pgp/messages/encrypted_with_received_headers.eml"
                                          << "hi back";
        QTest::newRow("mixed up long") << "pgp/messages/mixed-up-long.eml"
                                       << "//! # Blob directory management.";
        QTest::newRow("signed with key")
            << "pgp/messages/thunderbird_encrypted_signed_with_pubkey.eml"
            << "";
        QTest::newRow("unsigned") << "pgp/messages/"
                                     "thunderbird_encrypted_unsigned_with_unencrypted_subject.eml"
                                  << "Hi!";
        QTest::newRow("tb signed") << "realworld/thunderbird_encrypted_signed.eml"
                                   << "";
        QTest::newRow("tb unsigned")
            << "realworld/"
               "thunderbird_encrypted_unsigned_with_unencrypted_subject.eml"
            << "Hi!";
        QTest::newRow("tb signed with key")
            << "realworld/thunderbird_encrypted_signed_with_pubkey.eml"
            << "";
        QTest::newRow("rfc1847") << "realworld/rfc1847_encapsulation.eml"
                                 << "Hello from Thunderbird!";
        QTest::newRow("messed up id")
            << "realworld/messed_up_message_id.eml"
            << "This is encrypted, signed, and has an Autocrypt Header without";
    }
    void pgpMimeDecryptedTextIsOnScreen() {
        QFETCH(QString, file);
        QFETCH(QString, firstLine);
        const QString message = kCorpus + "/" + file;
        if (!QFileInfo(PV_GPG_PATH).isExecutable()) QSKIP("gpg not installed");
        if (!QFileInfo::exists(message)) QSKIP("corpus missing");
        pv::test::GpgHome home;
        home.importCorpusKeys(kCorpus + "/pgp/keys");
        home.activate();
        TFrmPostvault w;
        w.resize(1024, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.parameters().setValue(u"GPGPath", PV_GPG_PATH);
        show(w, "pgpmime.eml", pvtest::readFile(message));
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet2"));
        select(control<QListWidget>(w, "ListView1"), "encrypted.asc");
        m_prompt.shown.clear();
        w.action("DecryptGpgA1")->trigger();
        QCOMPARE(m_prompt.texts(), QStringList{pv::pgp::kDecryptDone});
        QTextEdit* pane = w.textPane();
        QCOMPARE(control<QStackedWidget>(w, "Panel1Stack")->currentWidget(), pane);
        QVERIFY(pane->isVisible());
        QVERIFY(pane->width() > 100 && pane->height() > 50);
        QVERIFY(!control<QWidget>(w, "Label9")->isVisible()); // the drop hint is gone
        const QString text = pane->toPlainText();
        if (firstLine.isEmpty())
            QVERIFY2(text.trimmed().isEmpty(), qPrintable(text.left(200)));
        else
            QVERIFY2(text.startsWith(firstLine), qPrintable(text.left(200)));
        QVERIFY(QDir(w.state().WorkFolder + "/gpg").entryList(QDir::Files).isEmpty());
        if (QByteArray(QTest::currentDataTag()) == "unsigned") {
            for (const QSize& size : {QSize(1024, 768), QSize(1920, 1080)}) {
                w.resize(size);
                QTest::qWait(50);
                QVERIFY(!saveScreenshot(&w, QStringLiteral("pgpmime-decrypted-%1x%2")
                                                .arg(size.width())
                                                .arg(size.height()))
                             .isEmpty());
            }
        }
    }

    void signatureStateGoesToStatusPanelTwo() {
        const QString message = kCorpus + "/pgp/messages/encrypted_with_received_headers.eml";
        if (!QFileInfo(PV_GPG_PATH).isExecutable()) QSKIP("gpg not installed");
        if (!QFileInfo::exists(message)) QSKIP("corpus missing: pgp");
        pv::test::GpgHome home;
        home.importCorpusKeys(kCorpus + "/pgp/keys");
        home.activate();
        TFrmPostvault w;
        w.parameters().setValue(u"GPGPath", PV_GPG_PATH);
        show(w, "enc.eml", pvtest::readFile(message));
        select(control<QListWidget>(w, "ListView1"), "encrypted.asc");
        m_prompt.shown.clear();
        w.attachmentsPane().listIDoubleClicked(); // double-click: DecryptGpgA1
        QCOMPARE(m_prompt.texts(), QStringList{pv::pgp::kDecryptDone});
        QVERIFY(w.textPane()->toPlainText().startsWith("hi back"));
        QCOMPARE(w.statusText(2), QStringLiteral("署名は正しく検証されました: <bob@example.net>"));
    }

    void failuresShowNothingAndNoSuccess() {
        const QString message = kCorpus + "/pgp/messages/encrypted_with_received_headers.eml";
        if (!QFileInfo(PV_GPG_PATH).isExecutable()) QSKIP("gpg not installed");
        if (!QFileInfo::exists(message)) QSKIP("corpus missing: pgp");
        pv::test::GpgHome empty; // holds no key
        empty.activate();
        TFrmPostvault w;
        w.parameters().setValue(u"GPGPath", PV_GPG_PATH);
        show(w, "enc.eml", pvtest::readFile(message));
        control<QTabWidget>(w, "PageControl1")->setCurrentWidget(control<QWidget>(w, "TabSheet2"));
        select(control<QListWidget>(w, "ListView1"), "encrypted.asc");
        // A stale output of an earlier run is never shown as this run's.
        QDir().mkpath(w.state().WorkFolder + "/gpg");
        writeFile(w.state().WorkFolder + "/gpg/Dcr_encrypted.txt",
                  "Content-Type: text/plain\r\n\r\nSTALE\r\n");
        m_prompt.shown.clear();
        w.action("DecryptGpgA1")->trigger();
        QCOMPARE(m_prompt.shown.size(), 1);
        QCOMPARE(m_prompt.shown[0].kind, ScriptedPrompt::Kind::Error);
        QVERIFY(m_prompt.shown[0].text.startsWith(pv::pgp::kDecryptFailed));
        QVERIFY(!m_prompt.texts().contains(pv::pgp::kDecryptDone));
        QVERIFY(w.textPane()->toPlainText().isEmpty());
        QVERIFY(captions(control<QListWidget>(w, "ListView2")).isEmpty());
        QVERIFY(!QFileInfo::exists(w.state().WorkFolder + "/gpg/Dcr_encrypted.txt"));
        // No dialog and no file after a failed decrypt-and-save.
        m_prompt.shown.clear();
        w.action("SaveToDiskD1Gpg")->trigger();
        for (const auto& s : m_prompt.shown)
            QVERIFY(s.kind != ScriptedPrompt::Kind::SaveFile);

        // GPGPath pointing at a folder: the path message, nothing run.
        w.parameters().setValue(u"GPGPath", w.state().WorkFolder);
        m_prompt.shown.clear();
        w.action("DecryptGpgA1")->trigger();
        QCOMPARE(m_prompt.shown.size(), 1);
        QVERIFY(m_prompt.shown[0].text.startsWith(pv::pgp::kGpgPathMissing));
    }

    void aLateEndAfterTheViewChangedTouchesNothing() {
        const QString message = kCorpus + "/pgp/messages/encrypted_with_received_headers.eml";
        if (!QFileInfo::exists(message)) QSKIP("corpus missing: pgp");
        TFrmPostvault w;
        // A gpg that takes 1.5 s and then writes a result.
        const QString slow =
            writeFile(src() + "/slow-gpg",
                      "#!/bin/sh\nsleep 1.5\nwhile [ $# -gt 0 ]; do [ \"$1\" = --output ] "
                      "&& out=$2; shift; done\nprintf 'Content-Type: text/plain\\r\\n\\r\\n"
                      "LATE\\r\\n' > \"$out\"\nexit 0\n");
        QFile(slow).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        w.parameters().setValue(u"GPGPath", slow);
        w.pgpPresenter().setWatchdogInterval(200);
        show(w, "enc.eml", pvtest::readFile(message));
        select(control<QListWidget>(w, "ListView1"), "encrypted.asc");
        QSignalSpy late(&w.pgpPresenter(), &pv::pgpview::PgpPresenter::lateRunEnded);
        m_prompt.shown.clear();
        w.action("DecryptGpgA1")->trigger();
        QCOMPARE(m_prompt.texts(), QStringList{pv::pgp::kGpgNotWorking});
        // Another message is shown before the run ends.
        show(w, "other.eml", mail("other@x", {}));
        QVERIFY(late.wait(10000));
        QCOMPARE(late.first().first().toBool(), false);
        QCOMPARE(w.textPane()->toPlainText(), QStringLiteral("body"));
        QVERIFY(captions(control<QListWidget>(w, "ListView2")).isEmpty());
        QVERIFY(!m_prompt.texts().contains(pv::pgp::kDecryptDone));
        QVERIFY(QDir(w.state().WorkFolder + "/gpg").entryList(QDir::Files).isEmpty());
    }

    void inlineAndHeaderArmorDecryptWhileLoading() {
        if (!QFileInfo(PV_GPG_PATH).isExecutable()) QSKIP("gpg not installed");
        const QString stress = kCorpus + "/pgp/messages/stress.txt";
        if (!QFileInfo::exists(stress)) QSKIP("corpus missing: pgp");
        pv::test::GpgHome home(QStringLiteral("1742-0185-6197-1303-7016-8412-3581-4441-0597"));
        home.importCorpusKeys(kCorpus + "/pgp/keys");
        home.activate();
        QByteArray armored;
        QCOMPARE(
            home.gpg({"--armor", "--encrypt", "--trust-model", "always", "-r", "alice@example.org"},
                     &armored, "秘密のメッセージ\n"),
            0);
        TFrmPostvault w;
        w.parameters().setValue(u"GPGPath", PV_GPG_PATH);
        // An inline block in a text part of a multipart message.
        QByteArray m = "From: a@example.org\r\nSubject: inline\r\nMessage-ID: <in@x>\r\n"
                       "Date: Mon, 21 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\n"
                       "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
                       armored + "--BB--\r\n";
        m_prompt.shown.clear();
        show(w, "inline.eml", m);
        QCOMPARE(w.textPane()->toPlainText().trimmed(), QStringLiteral("秘密のメッセージ"));
        QVERIFY(m_prompt.texts().contains(pv::pgp::kDecryptDone));
        QCOMPARE(w.statusText(2), QStringLiteral("メッセージを表示しました"));
        QCOMPARE(w.record().Message_dtype, QStringLiteral("3"));

        // The armor in the header block, with a passphrase through the pinentry.
        m_prompt.shown.clear();
        show(w, "stress.eml", pvtest::readFile(stress));
        QVERIFY(home.passphraseAsked());
        QVERIFY(w.textPane()->toPlainText().startsWith("-----BEGIN PGP PRIVATE KEY BLOCK-----"));
        QVERIFY(m_prompt.texts().contains(pv::pgp::kDecryptDone));

        // Without a gpg path the load ends: no shown-message status, data type stays "1".
        w.parameters().setValue(u"GPGPath", "Dummy Data");
        m_prompt.shown.clear();
        w.setStatusText(2, QString());
        show(w, "inline2.eml", m);
        QVERIFY(m_prompt.texts().value(0).startsWith(pv::pgp::kGpg2PathMissing));
        QVERIFY(w.statusText(2) != QStringLiteral("メッセージを表示しました"));
        QCOMPARE(w.record().Message_dtype, QStringLiteral("1"));
    }
};

PV_WINDOW_TEST_MAIN(AttachmentsWindowTest)
#include "AttachmentsWindowTest.moc"
