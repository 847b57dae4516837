// Real .msg files: the dumps beside the hiraoka samples give the expected values; the other
// collections must open (or fail cleanly) and decode their code pages.
#include "core/msg/MsgReader.h"
#include "core/msg/OutlookItem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace pv::msg;
using pv::Result;

namespace {

// Ends in a slash, because the tests append folder and file names directly and cut this length off
// again for messages.
const QString kMsgDir = QStringLiteral(PV_CORPORA_DIR "/msg/");

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a time the way the dumps do, for example "Wed, 10 Jun 2020 10:11:19 GMT". The C locale
// keeps day and month names English on any machine.
QString gmt(const QDateTime& t) {
    return QLocale::c().toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" GMT");
}

// Looks up a property by its tag, given as hex text. A missing property comes back as "<absent>",
// so that it cannot be mistaken for an empty one.
QString prop(const OlPropertyAccessor& a, const char* tag) {
    Result<QVariant> v = a.GetProperty(kPropTagNamespace + QLatin1String(tag));
    return v ? v->toString() : QStringLiteral("<absent>");
}

// Compares an item with one message dump of the hiraoka collection.
void expectMatchesDump(const OlMailItem& item, const QJsonObject& dump, const std::string& where) {
    // Only keys present in the dump are compared. Texts go through toStdString so that a mismatch
    // prints readably. An ASSERT in this function ends just the current call: the caller, or the
    // outer level of the recursion, carries on.
    if (dump.contains(QLatin1String("subject")))
        EXPECT_EQ(item.Subject().toStdString(),
                  dump[QLatin1String("subject")].toString().toStdString())
            << where;
    if (dump.contains(QLatin1String("body")))
        EXPECT_EQ(item.body().toStdString(), dump[QLatin1String("body")].toString().toStdString())
            << where;
    // A sender given as "Unknown" in the dump is not compared.
    if (dump.contains(QLatin1String("senderName")) &&
        dump[QLatin1String("senderName")].toString() != QLatin1String("Unknown"))
        EXPECT_EQ(prop(item.PropertyAccessor(), "0x0c1a001f").toStdString(),
                  dump[QLatin1String("senderName")].toString().toStdString())
            << where;
    if (dump.contains(QLatin1String("messageDeliveryTime"))) {
        Result<QDateTime> t = item.ReceivedTime();
        ASSERT_TRUE(t.ok()) << where;
        EXPECT_EQ(gmt(*t).toStdString(),
                  dump[QLatin1String("messageDeliveryTime")].toString().toStdString())
            << where;
    }
    // A dump without this key gives an empty array, and the item must then have no attachments.
    const QJsonArray atts = dump[QLatin1String("attachments")].toArray();
    const OlAttachments list = item.Attachments();
    // The loop pairs attachments by position, so it makes sense only when both counts agree.
    ASSERT_EQ(list.Count(), atts.size()) << where;
    for (int i = 0; i < atts.size(); ++i) {
        const QJsonObject a = atts[i].toObject();
        // Item counts from 1 and the JSON array from 0.
        Result<OlAttachment> att = list.Item(i + 1);
        ASSERT_TRUE(att.ok()) << where;
        const std::string at = where + " attachment " + std::to_string(i + 1);
        if (a.contains(QLatin1String("name")))
            EXPECT_EQ(att->DisplayName().toStdString(),
                      a[QLatin1String("name")].toString().toStdString())
                << at;
        // The sizes are compared as text, which works whether the dump stores the length as a
        // number or as a string.
        if (a.contains(QLatin1String("contentLength"))) {
            Result<QByteArray> data = att->content();
            ASSERT_TRUE(data.ok()) << at << ": " << data.error().toStdString();
            EXPECT_EQ(QString::number(data->size()),
                      a[QLatin1String("contentLength")].toVariant().toString())
                << at;
        }
        // An absent key reads as false, so ordinary attachments skip this part. For an embedded
        // message the function calls itself with the nested dump, and the growing label in at
        // shows the nesting level in failures.
        if (a[QLatin1String("innerMsgContent")].toBool()) {
            ASSERT_TRUE(att->embeddedMessage() != nullptr) << at;
            const QJsonObject inner = a[QLatin1String("innerMsgContentFields")].toObject();
            expectMatchesDump(OlMailItem(att->embeddedMessage()), inner, at);
            // Saved on its own, the embedded message is a complete .msg file again.
            Result<QByteArray> saved = att->content();
            ASSERT_TRUE(saved.ok()) << at;
            // The saved bytes are opened like a separate file and must match the same dump, so
            // content() has to return a whole message here, including any messages nested deeper.
            Result<OlMailItem> reopened = openSharedItemFromBytes(*saved);
            ASSERT_TRUE(reopened.ok()) << at << ": " << reopened.error().toStdString();
            expectMatchesDump(*reopened, inner, at + " (saved)");
        }
    }
}

} // namespace

// Walks the dumps rather than the messages: each .json with a .msg of the same name is opened and
// compared in full, including its attachments.
TEST(MsgCorpus, HiraokaDumpsMatch) {
    const QString dir = kMsgDir + QStringLiteral("hiraoka/test/");
    if (!QFile::exists(dir))
        GTEST_SKIP() << "corpus folder " << dir.toStdString() << " not present";
    // Counts the compared pairs, so that the test cannot pass by finding almost nothing to
    // compare.
    int checked = 0;
    for (const QString& json : QDir(dir).entryList({QStringLiteral("*.json")})) {
        if (json.contains(QLatin1String("-attachments")) ||
            json == QLatin1String("contactAnsi.json"))
            continue; // embedded dumps are checked through their parents; contactAnsi's is garbled
        // Cuts off the five characters of ".json" to get the name shared by the dump, the message
        // and the RTF file.
        const QString base = json.chopped(5);
        const QString msgPath = dir + base + QStringLiteral(".msg");
        if (!QFile::exists(msgPath)) continue;
        Result<OlMailItem> item = OpenSharedItem(msgPath);
        ASSERT_TRUE(item.ok()) << base.toStdString() << ": " << item.error().toStdString();
        const QJsonObject dump = QJsonDocument::fromJson(readFile(dir + json)).object();
        expectMatchesDump(*item, dump, base.toStdString());
        EXPECT_FALSE(item->htmlbody().contains(QChar(0xFFFD))) << base.toStdString();
        // Where an .rtf file lies beside the message, the RTF body must equal it byte for byte.
        if (QFile::exists(dir + base + QStringLiteral(".rtf")))
            EXPECT_EQ(rtfBody(item->message()), readFile(dir + base + QStringLiteral(".rtf")))
                << base.toStdString() << " RTF";
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

TEST(MsgCorpus, AnsiContactDecodesLikeTheUnicodeOne) {
    // 8-bit strings without a message code page, locale 1041: code page 932.
    const QString dir = kMsgDir + QStringLiteral("hiraoka/test/");
    if (!QFile::exists(dir))
        GTEST_SKIP() << "corpus folder " << dir.toStdString() << " not present";
    Result<OlMailItem> ansi = OpenSharedItem(dir + QStringLiteral("contactAnsi.msg"));
    Result<OlMailItem> uni = OpenSharedItem(dir + QStringLiteral("contactUnicode.msg"));
    // Both items are dereferenced below, so neither may have failed to open.
    ASSERT_TRUE(ansi.ok() && uni.ok());
    EXPECT_EQ(ansi->Subject().toStdString(), uni->Subject().toStdString());
    // The fixed text is needed besides the comparison: two subjects decoded wrongly in the same
    // way would still be equal.
    EXPECT_EQ(ansi->Subject(), QString::fromUtf8("コム ドット イグザンプル 殿"));
}

TEST(MsgCorpus, SicosSamples) {
    const QString dir = kMsgDir + QStringLiteral("sicos/MsgReaderTests/SampleFiles/");
    if (!QFile::exists(dir))
        GTEST_SKIP() << "corpus folder " << dir.toStdString() << " not present";
    // Nested mails: OUTER 1.pdf, OUTER 2.pdf and Inner mail.msg holding INNER 1.pdf, INNER 2.pdf.
    Result<OlMailItem> outer =
        OpenSharedItem(dir + QStringLiteral("EmailWithInnerMailAndAttachments.msg"));
    ASSERT_TRUE(outer.ok()) << outer.error().toStdString();
    QStringList names;
    // Shares ownership of the nested message, which is used after the attachment object it came
    // from has gone out of scope.
    std::shared_ptr<const MsgMessage> inner;
    // Attachment numbers start at 1, so the loop includes Count() itself.
    for (int i = 1; i <= outer->Attachments().Count(); ++i) {
        OlAttachment a = outer->Attachments().Item(i).value();
        names << a.DisplayName();
        if (a.embeddedMessage()) inner = a.embeddedMessage();
    }
    // The names are searched for rather than compared as a list, so order and further attachments
    // do not matter. On failure the names found are printed, joined with a bar.
    EXPECT_TRUE(names.contains(QStringLiteral("OUTER 1.pdf"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("OUTER 2.pdf"))) << names.join(u'|').toStdString();
    ASSERT_TRUE(inner != nullptr);
    OlMailItem innerItem(inner);
    QStringList innerNames;
    for (int i = 1; i <= innerItem.Attachments().Count(); ++i)
        innerNames << innerItem.Attachments().Item(i).value().DisplayName();
    EXPECT_TRUE(innerNames.contains(QStringLiteral("INNER 1.pdf")))
        << innerNames.join(u'|').toStdString();
    EXPECT_TRUE(innerNames.contains(QStringLiteral("INNER 2.pdf")))
        << innerNames.join(u'|').toStdString();

    // Every sample opens, and its texts hold no replacement characters.
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.msg")})) {
        Result<OlMailItem> item = OpenSharedItem(dir + f);
        ASSERT_TRUE(item.ok()) << f.toStdString() << ": " << item.error().toStdString();
        EXPECT_FALSE(item->Subject().contains(QChar(0xFFFD))) << f.toStdString();
        EXPECT_FALSE(item->body().contains(QChar(0xFFFD))) << f.toStdString();
        EXPECT_FALSE(item->htmlbody().contains(QChar(0xFFFD))) << f.toStdString();
    }
    Result<OlMailItem> russian =
        OpenSharedItem(dir + QStringLiteral("RtfWithShortRussianString.msg"));
    ASSERT_TRUE(russian.ok());
    EXPECT_TRUE(russian->body().contains(QString::fromUtf8("Имя")))
        << russian->body().toStdString();
}

// A sample may be refused, but then with the fixed text kOpenFailedText. Opening is all that is
// asked of most samples; two with non-Latin text are also checked for their content.
TEST(MsgCorpus, PoiSamplesOpenOrFailCleanly) {
    const QString dir = kMsgDir + QStringLiteral("poi/");
    if (!QFile::exists(dir))
        GTEST_SKIP() << "corpus folder " << dir.toStdString() << " not present";
    int opened = 0;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.msg")})) {
        // The read comes before the name check on purpose: the corrupt samples have to go through
        // the reader too, even though their result is not looked at.
        MsgReadResult r = readMsgMessage(dir + f);
        if (f.startsWith(QLatin1String("clusterfuzz")))
            continue; // deliberately corrupt: only must not crash
        if (r.opened)
            ++opened;
        else
            EXPECT_EQ(r.error, kOpenFailedText) << f.toStdString();
    }
    // Refusals are accepted one by one above, so this lower bound is what catches a reader that
    // refuses nearly everything.
    EXPECT_GE(opened, 20);
    struct Case {
        const char* file;
        const char* subject;
    };
    // The elements name Case explicitly because the type of a braced list cannot be deduced from
    // bare nested braces.
    for (const Case& c :
         {Case{"cyrillic_message.msg", "Почта России"}, Case{"chinese-traditional.msg", "中"}}) {
        Result<OlMailItem> item = OpenSharedItem(dir + QLatin1String(c.file));
        ASSERT_TRUE(item.ok()) << c.file;
        // Subject and body are joined because the expected text may stand in either of them.
        const QString text = item->Subject() + item->body();
        EXPECT_FALSE(text.contains(QChar(0xFFFD))) << c.file;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.subject)))
            << c.file << ": " << item->Subject().toStdString();
    }
}

// Every readable file of the collections loads as a record with its subject and body, sent
// items, drafts, appointments, contacts, notes, tasks and CP932 messages alike; the dumps
// beside the hiraoka samples give the expected texts.
TEST(MsgCorpus, EveryReadableMessageGivesARecordWithItsSubjectAndBody) {
    if (!QFile::exists(kMsgDir))
        GTEST_SKIP() << "corpus " << kMsgDir.toStdString() << " not present";
    // loaded counts the messages that were read, withText those whose subject and body both hold
    // text. Their lower bounds at the end catch records that load but stay empty.
    int loaded = 0, withText = 0;
    // Descends into all collections below the folder, so a newly added one is covered without a
    // change here.
    QDirIterator it(kMsgDir, {QStringLiteral("*.msg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keeps the path relative to the corpus folder, so a failure tells apart files of the same
        // name in different collections.
        const std::string name = path.mid(kMsgDir.size()).toStdString();
        MsgReadResult r = readMsgMessage(path);
        // Corrupt samples must be refused with BadInput. They are left out of the counters and
        // skip the checks below, which need an opened item.
        if (QFileInfo(path).fileName().startsWith(QLatin1String("clusterfuzz"))) {
            EXPECT_FALSE(r.opened) << name; // deliberately corrupt
            EXPECT_EQ(r.errorCode, pv::ErrorCode::BadInput) << name;
            continue;
        }
        // Has to stop the test on failure, because r.item is dereferenced below.
        ASSERT_TRUE(r.opened) << name;
        EXPECT_TRUE(r.completed) << name;
        EXPECT_EQ(r.error, QString()) << name;
        ++loaded;
        // The record and the item come from the same read, so these checks show that the record
        // takes over the item's texts unchanged.
        const OlMailItem& item = *r.item;
        EXPECT_EQ(r.record.Message_Subject, item.Subject()) << name;
        // For a record of dtype "0" the body is not compared with the item's.
        if (r.record.Message_dtype != QLatin1String("0"))
            EXPECT_EQ(r.record.MailBody, item.body()) << name;
        // A body of nothing but blanks or line breaks does not count as text.
        if (!r.record.Message_Subject.isEmpty() && !r.record.MailBody.trimmed().isEmpty())
            ++withText;
        // Replaces the four characters of ".msg" to find a dump beside the message. Samples
        // without one are done at this point.
        const QString json = path.chopped(4) + QStringLiteral(".json");
        if (!QFile::exists(json) || path.endsWith(QLatin1String("contactAnsi.msg"))) continue;
        const QJsonObject dump = QJsonDocument::fromJson(readFile(json)).object();
        if (dump.contains(QLatin1String("subject")))
            EXPECT_EQ(r.record.Message_Subject, dump[QLatin1String("subject")].toString()) << name;
        // The body is compared with the dump only for messages without attachments.
        if (dump.contains(QLatin1String("body")) && !r.hasAttachments)
            EXPECT_EQ(r.record.MailBody, dump[QLatin1String("body")].toString()) << name;
    }
    // The bounds suppose the full set of collections: with fewer than 70 readable messages in the
    // folder the test fails rather than being skipped.
    EXPECT_GE(loaded, 70);
    EXPECT_GE(withText, 55);
}
