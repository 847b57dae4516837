// .msg files built from properties in memory read back through the .msg reader: every kind
// of value, named properties, recipients, attachments and an embedded message.
#include "core/msg/MsgBuild.h"
#include "core/msg/OutlookItem.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace pv::msg;

namespace {

// Builds a message in memory, writes it as a .msg file and reads it back, so that writer and
// reader must agree on each kind of value. The small helpers encode text, numbers and times as the
// format stores them, and sample() puts them together as a MsgDraft with recipients and
// attachments. The first test writes that draft twice to compare the bytes, then checks the parsed
// item against what went in. The second feeds hand-made lists to splitCountedElements.
QByteArray utf16(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}
// Encodes eight bytes with the lowest first and keeps the first size of them, so le(0x11, 4) gives
// 11 00 00 00. A value too large for size loses its high bytes.
QByteArray le(quint64 v, int size) {
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b.left(size);
}
// The order inside the braces is tag, name, bytes of a single value, then the list of values of a
// multi-value property. The fifth place stays empty throughout this file.
DraftProperty unicode(std::uint16_t id, const QString& s) {
    return {propTag(id, PtUnicode), {}, utf16(s), {}, {}};
}

const QDateTime kDelivered(QDate(2007, 4, 29), QTime(22, 27, 33, 593), Qt::UTC);
quint64 fileTime(const QDateTime& t) {
    // A FILETIME counts 100 ns steps from 1601. 11644473600000 is the number of milliseconds from
    // there to 1970, and each millisecond is 10000 steps, so the Unix epoch becomes
    // 116444736000000000.
    return quint64(t.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
}

// A named property is addressed by a set and, inside it, a number or a string. The draft uses one
// of each kind, one from each set.
const QUuid kPsCommon(QStringLiteral("{00062008-0000-0000-C000-000000000046}"));
const QUuid kPsPublic(QStringLiteral("{00020329-0000-0000-C000-000000000046}"));

MsgDraft sample() {
    MsgDraft d;
    d.props.push_back(unicode(0x001A, QStringLiteral("IPM.Note")));
    d.props.push_back(unicode(0x0037, QStringLiteral("件名 subject")));
    d.props.push_back(unicode(0x1000, QStringLiteral("本文\r\nbody")));
    d.props.push_back({propTag(0x0E06, PtSysTime), {}, le(fileTime(kDelivered), 8), {}, {}});
    d.props.push_back({propTag(0x0E07, PtLong), {}, le(0x11, 4), {}, {}});
    d.props.push_back({propTag(0x0E1F, PtBoolean), {}, le(1, 1), {}, {}});
    d.props.push_back({propTag(0x300B, PtBinary), {}, QByteArray("\x01\x02\x03", 3), {}, {}});
    // The flag tells which half counts: false takes the number 0x8552, true takes the string, and
    // the other half is left zero or empty.
    NamedProperty numeric{kPsCommon, false, 0x8552, {}};
    NamedProperty named{kPsPublic, true, 0, QStringLiteral("Keywords")};
    // Ids from 0x8000 up have a meaning only through the name table of their file, so the test
    // asks that table for the id and does not expect 0x8014 back.
    d.props.push_back({propTag(0x8014, PtLong), numeric, le(42, 4), {}, {}});
    d.props.push_back({propTag(0x8099, PtUnicode | PtMultiFlag),
                       named,
                       {},
                       {utf16(QStringLiteral("赤")), utf16(QStringLiteral("blue"))},
                       {}});
    d.recipients.push_back({unicode(0x3001, QStringLiteral("山田 太郎")),
                            {propTag(0x0C15, PtLong), {}, le(1, 4), {}, {}}});
    DraftAttachment file;
    // Compound files keep streams below 4096 bytes in the mini stream, so 5000 bytes also
    // exercises the ordinary sectors.
    file.props = {unicode(0x3707, QStringLiteral("a.bin")),
                  {propTag(0x3705, PtLong), {}, le(1, 4), {}, {}},
                  {propTag(0x3701, PtBinary), {}, QByteArray(5000, 'x'), {}, {}}};
    d.attachments.push_back(file);
    DraftAttachment inner;
    inner.props = {unicode(0x3001, QStringLiteral("inner")),
                   {propTag(0x3705, PtLong), {}, le(5, 4), {}, {}}};
    inner.embedded = std::make_shared<MsgDraft>();
    // The same named property as in the outer message, with 7 in place of 42, so the check can
    // tell which message a value was read from.
    inner.embedded->props = {unicode(0x0037, QStringLiteral("embedded")),
                             {propTag(0x8014, PtLong), numeric, le(7, 4), {}, {}}};
    d.attachments.push_back(inner);
    return d;
}

TEST(MsgBuild, ReadsBackEveryKindOfValue) {
    auto bytes = writeMsgFile(sample());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, *writeMsgFile(sample())) << "the same draft gives the same bytes";
    auto item = openSharedItemFromBytes(*bytes);
    ASSERT_TRUE(item) << item.error().toStdString();
    const MsgMessage& m = item->message();
    // Names as Outlook writes them: readers that compare them exactly find them.
    QStringList names;
    for (int id : m.file().entry(CompoundFile::kRootId).children)
        names << m.file().entry(id).name;
    for (const char* want :
         {"__substg1.0_0037001F", "__properties_version1.0", "__recip_version1.0_#00000000",
          "__attach_version1.0_#00000001", "__nameid_version1.0"})
        EXPECT_TRUE(names.contains(QLatin1String(want))) << want;
    EXPECT_EQ(item->Subject(), QStringLiteral("件名 subject"));
    EXPECT_EQ(item->body(), QStringLiteral("本文\r\nbody"));
    EXPECT_EQ(item->ReceivedTime()->toUTC(), kDelivered);
    EXPECT_EQ(m.integerOf(m.props(), 0x0E07), 0x11);
    EXPECT_EQ(m.binaryOf(m.props(), 0x300B), QByteArray("\x01\x02\x03", 3));
    const auto* flag = m.props().find(propTag(0x0E1F, PtBoolean));
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(m.decode(*flag)->toBool(), true);
    // Named properties through the file's own name table.
    const auto numericId = m.names().idFor(kPsCommon, 0x8552);
    ASSERT_TRUE(numericId);
    EXPECT_EQ(m.integerOf(m.props(), *numericId), 42);
    const auto stringId = m.names().idFor(kPsPublic, QStringLiteral("Keywords"));
    ASSERT_TRUE(stringId);
    // The lookup takes the whole tag, so the type must carry PtMultiFlag along with the id.
    const auto* kw = m.props().find(propTag(*stringId, PtUnicode | PtMultiFlag));
    ASSERT_NE(kw, nullptr);
    EXPECT_EQ(m.decode(*kw)->toStringList(), (QStringList{"赤", "blue"}));
    ASSERT_EQ(m.recipients().size(), 1u);
    EXPECT_EQ(m.stringOf(m.recipients()[0].props, 0x3001), QStringLiteral("山田 太郎"));
    ASSERT_EQ(item->Attachments().Count(), 2);
    // Item counts from 1: the draft's first attachment is Item(1).
    EXPECT_EQ(*item->Attachments().Item(1)->content(), QByteArray(5000, 'x'));
    auto embedded = item->Attachments().Item(2)->embeddedMessage();
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->string(0x0037), QStringLiteral("embedded"));
    EXPECT_EQ(embedded->integerOf(embedded->props(), *numericId), 7) << "one name table for all";
    // The content of an embedded message is a complete .msg file, which must open without its
    // parent.
    auto saved = item->Attachments().Item(2)->content();
    ASSERT_TRUE(saved);
    auto again = openSharedItemFromBytes(*saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Subject(), QStringLiteral("embedded"));
}

TEST(MsgBuild, SplitsCountedElements) {
    // A count comes first, then one offset per element, then the data. Two elements need 4 + 2 * 4
    // = 12 bytes of header, so "abc" starts at 12 and "de" at 15. An element ends where the next
    // one starts, the last at the end of the data.
    QByteArray data = le(2, 4) + le(12, 4) + le(15, 4) + "abc" + "de";
    EXPECT_EQ(splitCountedElements(data), (std::vector<QByteArray>{"abc", "de"}));
    // No data is an empty list, not a failure.
    EXPECT_EQ(splitCountedElements({}), std::vector<QByteArray>{});
    EXPECT_FALSE(splitCountedElements(le(9, 4)));                   // more than the data holds
    EXPECT_FALSE(splitCountedElements(le(1, 4) + le(99, 4) + "x")); // offset outside
}

} // namespace
