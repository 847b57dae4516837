// The sending page inside the real main window: MLSender shows it, the list, its check marks,
// the sender fields and the template come from the data folder and go back at the close
// ($MailAddressList.txt, [ADCondition], $MailBody.rtf as RTF our reader reads).
#include "Controls.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"

#include "app/MainWindow.h"
#include "app/prompt/Prompt.h"
#include "app/sending/SendingPage.h"
#include "core/rtf/RtfText.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace pv::app;

// The folder variables point into the temporary directory and are set before the window is built,
// so the run reads and writes its data there.
TEST(SendingWindow, MLSenderShowsThePageAndTheCloseKeepsListChecksAndTemplate) {
    QTemporaryDir dir;
    const QString user = dir.filePath("user");
    QDir().mkpath(user);
    QDir().mkpath(dir.filePath("exe"));
    qputenv("POSTVAULT_USER_DATA_DIR", user.toUtf8());
    qputenv("POSTVAULT_COMMON_DATA_DIR", dir.filePath("common").toUtf8());
    qputenv("POSTVAULT_EXE_DIR", dir.filePath("exe").toUtf8());
    pvtest::writeFile(user + "/$MailAddressList.txt",
                      QByteArray("\xEF\xBB\xBF"
                                 "a@example.jp\r\n\"山田\" <yamada@example.jp> >J\r\n"));
    // The prompt is declared outside the block and so outlives the window. The global pointer to
    // it is cleared before it goes out of scope.
    pvtest::ScriptedPrompt prompt;
    setPrompt(&prompt);
    {
        // The inner block ends the window's life before the files are read back, so what the close
        // writes is complete by then.
        TFrmPostvault w;
        w.resize(1000, 760);
        w.show();
        QAction* sender = w.action(QStringLiteral("MLSender"));
        ASSERT_TRUE(sender);
        EXPECT_FALSE(w.pageVisible(QStringLiteral("TabSheet8")));
        sender->trigger();
        EXPECT_TRUE(w.pageVisible(QStringLiteral("TabSheet8")));
        EXPECT_EQ(w.pageControl()->currentWidget(), w.page(QStringLiteral("TabSheet8")));

        auto* list = pvtest::control<QListWidget>(w, "CheckListBox1");
        // The byte order mark and the trailing >J are no entries of their own: two lines give two
        // items, and >J stays in the item's text.
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("\"山田\" <yamada@example.jp> >J"));
        list->item(1)->setCheckState(Qt::Checked);
        pvtest::control<QLineEdit>(w, "Edit13")->setText(QStringLiteral("me@example.jp"));
        auto* editor = pvtest::control<QTextEdit>(w, "MEditor");
        editor->setPlainText(QStringLiteral("本文 ①"));
        // The placeholder actions insert at the caret with a blank on each side.
        editor->moveCursor(QTextCursor::Start);
        w.action(QStringLiteral("InsertC1"))->trigger();
        EXPECT_TRUE(editor->toPlainText().startsWith(QStringLiteral(" [$ToName] 本文")));
        // The same action hides the page again. The close still has to store its fields, list
        // checks and template.
        sender->trigger();
        EXPECT_FALSE(w.pageVisible(QStringLiteral("TabSheet8")));
        w.close();
    }
    setPrompt(nullptr);
    const QByteArray rtf = pvtest::readFile(user + "/$MailBody.rtf");
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    QString body = pv::rtf::textFromRtf(rtf);
    EXPECT_EQ(body, QStringLiteral(" [$ToName] 本文 ①"));
    QString ini;
    // The test does not rely on the settings file's name, so it joins every *.ini in the folder
    // and searches the whole text.
    for (const QString& name : QDir(user).entryList({"*.ini"}))
        ini += QString::fromUtf8(pvtest::readFile(user + "/" + name));
    EXPECT_TRUE(ini.contains(QStringLiteral("MyMailAddress=me@example.jp"))) << ini.toStdString();
    // The check set on item 1 is stored under ADRS1; any of the three spellings counts as set.
    EXPECT_TRUE(ini.contains(QStringLiteral("ADRS1=1")) ||
                ini.contains(QStringLiteral("ADRS1=True")) ||
                ini.contains(QStringLiteral("ADRS1=true")))
        << ini.toStdString();
}
