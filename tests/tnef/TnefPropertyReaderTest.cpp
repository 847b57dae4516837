// TTnefPropertyReader and the property loaders: counts, names, value lengths by type,
// skipping of unread values, text and byte reads.
#include "core/tnef/TnefPropertyReader.h"
#include "TnefBuilder.h"
#include "TnefTestUtil.h"
#include "core/tnef/TnefAttribute.h"
#include "core/tnef/TnefProperty.h"
#include "core/tnef/TnefReader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pv::tnef;
using namespace pv::tnef::test;

namespace {

// This id has no entry among the known identifiers and would come back from Id as piNull, so the
// marker is recognised by its RawId.
constexpr uint16_t kMarkerId = 0x0E07;
// The four bytes all differ, so a skip that stops too early or too late gives another number. The
// top bit is set, so ReadInt32 returns a negative value and the comparison has to go through
// quint32.
constexpr uint32_t kMarker = 0xC0FFEE11;

// Runs check over a reader standing on the first attribute, a property list.
void withList(const QByteArray& listValue, const std::function<void(TTnefPropertyReader&)>& check,
              std::optional<uint16_t> checksum = std::nullopt) {
    // Stream, reader and attribute are locals, so check must not keep the reference it is given
    // beyond its own run. With no checksum passed, the builder supplies one that matches the
    // value.
    MemoryInputStream in(
        StreamBuilder().attribute(kMessage, kMapiProperties, listValue, checksum).bytes());
    TTnefReader reader(in);
    // A fatal assertion leaves only this helper: when it fails, check is not run and the calling
    // test carries on.
    ASSERT_TRUE(reader.NextAttribute());
    TMapiPropertiesAttribute attribute(reader);
    attribute.Load();
    check(attribute.PropertyReader());
}

TEST(TnefPropertyReader, EmptyListEndsAtOnceAndValidatesTheChecksum) {
    withList(PropertyList().value(),
             [](TTnefPropertyReader& r) { EXPECT_FALSE(r.NextProperty()); });
    withList(
        PropertyList().value(),
        [](TTnefPropertyReader& r) {
            // An empty list ends where the attribute value ends, so the very first NextProperty
            // compares the checksum. With 0x1234 stored it throws instead of returning false.
            EXPECT_EQ(errorOf([&] { r.NextProperty(); }), "Invalid checksum");
        },
        0x1234);
    // A count of 0xFFFFFFFF, which is -1 as a signed number, must be refused on the first step and
    // not pass for an empty list.
    withList(PropertyList().value(uint32_t(-1)), [](TTnefPropertyReader& r) {
        EXPECT_EQ(errorOf([&] { r.NextProperty(); }), "Invalid Property Count");
    });
}

// Each property under test is left unread; the marker after it must be found intact and
// the list must end exactly at the end of the attribute (its checksum is then checked).
TEST(TnefPropertyReader, SkipsUnreadValuesByTheirTypeLengths) {
    // The rows cover fixed lengths (4, 8 and 16 bytes), types that take no bytes at all, and
    // values that carry a count and lengths of their own. The huge count of ptNull values must be
    // skipped without looking for data, since none follows it.
    struct Case {
        const char* what;
        std::function<void(PropertyList&)> add;
        // Drives two checks: the tag must report itself as named, and PropertyName must be
        // non-null exactly in that case.
        bool named;
    } cases[] = {
        {"ptLong", [](PropertyList& l) { l.tag(0x0003, 0x0E08).u32(5); }, false},
        {"ptDouble", [](PropertyList& l) { l.tag(0x0005, 0x0E08).u32(1).u32(2); }, false},
        {"ptClassId", [](PropertyList& l) { l.tag(0x0048, 0x0E08).bytes(QByteArray(16, 'g')); },
         false},
        {"ptNull", [](PropertyList& l) { l.tag(0x0001, 0x0E08); }, false},
        {"unknown type 0x00FB", [](PropertyList& l) { l.tag(0x00FB, 0x0E08); }, false},
        {"ptBinary of 5 bytes", [](PropertyList& l) { l.binary(0x0E08, "12345"); }, false},
        {"ptString8", [](PropertyList& l) { l.string8(0x0E08, "abc"); }, false},
        {"multi ptLong x3",
         [](PropertyList& l) { l.tag(0x1003, 0x0E08).u32(3).u32(1).u32(2).u32(3); }, false},
        {"multi ptNull, huge count", [](PropertyList& l) { l.tag(0x1001, 0x0E08).u32(0x7FFFFFFF); },
         false},
        {"multi ptUnicode x3",
         [](PropertyList& l) {
             // The three values take 2, 6 and 0 bytes. The first two need two bytes of padding to
             // reach a multiple of four and the empty one needs none, so a skip that pads by a
             // fixed amount would lose the marker.
             l.tag(0x101F, 0x0E08).u32(3).data(utf16("a")).data(utf16("bcd")).data(QByteArray());
         },
         false},
        {"ptObject",
         [](PropertyList& l) { l.tag(0x000D, 0x0E08).u32(1).data(QByteArray(21, 'o')); }, false},
        {"named by id", [](PropertyList& l) { l.namedById(0x0003, 0x8001, 0x8520).u32(9); }, true},
        {"named by 10-byte name",
         [](PropertyList& l) {
             // Four UTF-16 units and a terminator make 10 bytes, so two bytes of padding stand
             // between the name and the value 9. A reader that missed them would start the value
             // two bytes early.
             l.namedByString(0x0003, 0x8002, utf16("Name") + QByteArray(2, '\0')).u32(9);
         },
         true},
        {"named multi ptString8",
         [](PropertyList& l) {
             // Here the name is 16 bytes and needs no padding, while the values of 1 and 2 bytes
             // need three and two. Name and values thus have to be padded separately.
             l.namedByString(0x101E, 0x8003, utf16("Keywords")).u32(2).data("x").data("yz");
         },
         true},
    };
    for (const auto& c : cases) {
        PropertyList list;
        c.add(list);
        // The marker goes last, so that finding it proves the skip length and reading it reaches
        // the end of the list.
        list.longValue(kMarkerId, kMarker);
        withList(list.value(), [&](TTnefPropertyReader& r) {
            ASSERT_TRUE(r.NextProperty()) << c.what;
            EXPECT_EQ(r.PropertyTag()->IsNamed(), c.named) << c.what;
            EXPECT_EQ(r.PropertyName() != nullptr, c.named) << c.what;
            // This call does the work under test: the first property has been entered but none of
            // its values read, so NextProperty must step over them itself.
            ASSERT_TRUE(r.NextProperty()) << c.what;
            EXPECT_EQ(r.PropertyTag()->RawId(), qint16(kMarkerId)) << c.what;
            // NextProperty only enters the property; NextValue has to be called before the length
            // and the bytes of a value are available.
            ASSERT_TRUE(r.NextValue());
            EXPECT_EQ(r.ValueLength(), 4);
            EXPECT_EQ(quint32(r.Reader().ReadInt32()), kMarker) << c.what;
            EXPECT_FALSE(r.NextProperty()) << c.what;
            // The stream holds a single attribute, so after the list is used up the outer reader
            // must find the end of the stream and not stray bytes.
            EXPECT_FALSE(r.Reader().NextAttribute()) << c.what;
        });
    }
}

TEST(TnefPropertyReader, NamesAndMultipleValues) {
    PropertyList list;
    // Terminators are mixed on purpose: the name and the first and third values have one, the
    // second has none. The strings read back must be the same either way.
    list.namedByString(0x101F, 0x8010, utf16("Name") + QByteArray(2, '\0'))
        .u32(3)
        .data(utf16("one") + QByteArray(2, '\0'))
        .data(utf16("two"))
        .data(utf16("three") + QByteArray(2, '\0'));
    list.namedById(0x0003, 0x8011, 0x1234).u32(7);
    // The last argument is the kind of the name. 2 stands for neither an id nor a string, so the
    // reader must refuse this property when it reaches it.
    list.namedByString(0x0003, 0x8012, utf16("x"), 2).u32(7);
    withList(list.value(), [](TTnefPropertyReader& r) {
        ASSERT_TRUE(r.NextProperty());
        EXPECT_TRUE(r.PropertyTag()->IsMultiValued());
        EXPECT_EQ(r.PropertyTag()->PropertyType(), TTnefPropertyType::ptUnicode);
        EXPECT_EQ(r.PropertyName()->Kind(), TTnefNameIdKind::ikName);
        EXPECT_EQ(r.PropertyName()->Name(), QStringLiteral("Name"));
        // A property named by a string has no numeric id and reports 0; in the opposite case
        // below, Name is empty.
        EXPECT_EQ(r.PropertyName()->Id(), 0);
        ASSERT_TRUE(r.NextValue());
        EXPECT_EQ(r.ValueCount(), 3);
        EXPECT_EQ(r.ReadStringValue(), QStringLiteral("one"));
        ASSERT_TRUE(r.NextValue()); // the second value is left unread
        // NextValue steps over the unread "two", 6 bytes and 2 of padding, before it enters the
        // third value.
        ASSERT_TRUE(r.NextValue());
        EXPECT_EQ(r.ReadStringValue(), QStringLiteral("three"));
        // Returns false after the third value and does not run on into the next property; only
        // NextProperty crosses that border.
        EXPECT_FALSE(r.NextValue());

        ASSERT_TRUE(r.NextProperty());
        EXPECT_EQ(r.PropertyName()->Kind(), TTnefNameIdKind::ikId);
        EXPECT_EQ(r.PropertyName()->Id(), 0x1234);
        EXPECT_TRUE(r.PropertyName()->Name().isEmpty());
        // All sixteen bytes are equal, so this shows that the GUID was read from the right place
        // but not its byte order. The attachment object test below checks the order.
        EXPECT_EQ(r.PropertyName()->Guid(), QUuid(0x11111111, 0x1111, 0x1111, 0x11, 0x11, 0x11,
                                                  0x11, 0x11, 0x11, 0x11, 0x11));
        // The value 7 of the second property is still unread here. It is skipped first, and only
        // then is the third property's name kind read and refused.
        EXPECT_EQ(errorOf([&] { r.NextProperty(); }), "Invalid NameId");
    });
}

TEST(TnefPropertyReader, StringAndByteValues) {
    // The same id is used throughout, so only the type of a property decides which of the two
    // reads accepts it.
    PropertyList list;
    list.string8(0x0037, "abc");                                 // stored "abc\0"
    list.unicode(0x0037, QStringLiteral("日本"));                // terminator + padding
    list.binary(0x0037, QByteArray("bin\0\0\0\0", 7));           // trailing zeros go
    list.tag(0x001F, 0x0037).u32(1).data(QByteArray("\0\0", 2)); // nothing left
    list.tag(0x0048, 0x0037).bytes(QByteArray(16, 'c'));         // ptClassId
    list.longValue(0x0037, 42);
    list.longValue(0x0037, 43);
    withList(list.value(), [](TTnefPropertyReader& r) {
        ASSERT_TRUE(r.NextProperty());
        ASSERT_TRUE(r.NextValue());
        EXPECT_EQ(r.ValueLength(), 4);
        EXPECT_EQ(r.ReadStringValue(), QStringLiteral("abc"));
        ASSERT_TRUE(r.NextProperty());
        ASSERT_TRUE(r.NextValue());
        // Two characters take 4 bytes, the terminator 2 and the padding 2. ValueLength counts all
        // 8, and ReadStringValue drops the zeros at the end.
        EXPECT_EQ(r.ValueLength(), 8);
        EXPECT_EQ(r.ReadStringValue(), QStringLiteral("日本"));
        ASSERT_TRUE(r.NextProperty());
        ASSERT_TRUE(r.NextValue());
        // A binary value may be read as text too; it is decoded as an 8-bit string and loses all
        // four trailing zeros.
        EXPECT_EQ(r.ReadStringValue(), QStringLiteral("bin"));
        ASSERT_TRUE(r.NextProperty());
        ASSERT_TRUE(r.NextValue());
        // Qt treats a null and an empty string as equal here, so either result passes.
        EXPECT_EQ(r.ReadStringValue(), QString());
        ASSERT_TRUE(r.NextProperty());
        ASSERT_TRUE(r.NextValue());
        EXPECT_EQ(r.ReadBytesValue(), QByteArray(16, 'c'));
        ASSERT_TRUE(r.NextProperty());
        ASSERT_TRUE(r.NextValue());
        // A ptLong is neither text nor bytes. The refusal must leave the reader usable, since the
        // next NextProperty has to succeed; the second ptLong gives the byte read a fresh value to
        // fail on.
        EXPECT_EQ(errorOf([&] { r.ReadStringValue(); }), "Invalid property value");
        ASSERT_TRUE(r.NextProperty());
        ASSERT_TRUE(r.NextValue());
        EXPECT_EQ(errorOf([&] { r.ReadBytesValue(); }), "Invalid property value");
    });
}

TEST(TnefPropertyReader, EightBitStringsUseTheStreamCodePage) {
    const QByteArray list =
        PropertyList().string8(0x3707, QByteArray("\x83\x65\x83\x58\x83\x67.txt")).value();
    MemoryInputStream in(
        StreamBuilder().codePage(932).attribute(kAttachment, kAttachmentProps, list).bytes());
    TTnefReader reader(in);
    // This step lands on the code page attribute, and NextAttribute itself takes the page over.
    // The property list is only the second attribute, which is why withList cannot be used.
    ASSERT_TRUE(reader.NextAttribute());
    ASSERT_TRUE(reader.NextAttribute());
    TAttachmentAttribute attribute(reader);
    ASSERT_TRUE(attribute.PropertyReader().NextProperty());
    EXPECT_EQ(attribute.PropertyReader().PropertyTag()->Id(),
              TTnefPropertyId::piAttachLongFilename);
    TAttachStringProperty loader(attribute.PropertyReader());
    // The loader works on the property the reader stands on. No NextValue is called before it,
    // unlike for the direct reads above.
    loader.Load();
    // Six bytes become three characters in code page 932; read one byte at a time they would give
    // six.
    EXPECT_EQ(loader.Value(), QStringLiteral("テスト.txt"));
}

TEST(TnefPropertyReader, ValueReadPastItsEndFails) {
    PropertyList list;
    list.binary(0x0037, "1234").longValue(0x0037, 1);
    withList(list.value(), [](TTnefPropertyReader& r) {
        ASSERT_TRUE(r.NextProperty());
        ASSERT_TRUE(r.NextValue());
        // The overrun is not caught here. It takes 4 bytes of the following property, and the next
        // NextProperty notices that the position has passed the end of the value.
        r.ReadBytes(8); // the value is 4 bytes
        EXPECT_EQ(errorOf([&] { r.NextProperty(); }), "The property was read incorrectly");
    });
}

TEST(TnefPropertyReader, AttachDataLoader) {
    QByteArray guid(16, '\0');
    // The first GUID field is stored low byte first, so 0x0B in byte 0 gives 0000000B; read the
    // other way round it would be 0B000000. The last eight bytes keep their stored order.
    guid[0] = 0x0b;
    guid[8] = char(0xc0);
    guid[15] = 0x46; // {0000000B-0000-0000-C000-000000000046}
    QByteArray content(21, 'd');
    PropertyList list;
    list.tag(0x000D, kPidAttachData).u32(1).data(guid + content); // 37 bytes, padded to 40
    list.binary(kPidAttachData, "binary file");                   // written whole
    list.tag(0x000D, kPidAttachData).u32(1).data("short");        // no room for the GUID
    withList(list.value(), [&](TTnefPropertyReader& r) {
        ASSERT_TRUE(r.NextProperty());
        MemoryOutputStream object;
        TAttachDataProperty objectLoader(r, object);
        objectLoader.Load();
        EXPECT_EQ(objectLoader.Guid(),
                  QUuid(QStringLiteral("{0000000B-0000-0000-C000-000000000046}")));
        // Exactly the 21 content bytes arrive: the 16 of the GUID are taken off the front and the
        // 3 of padding are left out.
        EXPECT_EQ(object.data(), content);

        ASSERT_TRUE(r.NextProperty());
        MemoryOutputStream binary;
        TAttachDataProperty binaryLoader(r, binary);
        binaryLoader.Load();
        // At 11 bytes this value is shorter than a GUID, yet it is accepted, because a ptBinary
        // value carries none. The one byte of padding is not written.
        EXPECT_EQ(binary.data(), QByteArray("binary file"));

        ASSERT_TRUE(r.NextProperty());
        MemoryOutputStream shortOne;
        TAttachDataProperty shortLoader(r, shortOne);
        EXPECT_EQ(errorOf([&] { shortLoader.Load(); }), "Invalid property value");
        // The length is checked before any output, so a failed load leaves the stream untouched.
        EXPECT_TRUE(shortOne.data().isEmpty());
    });
}

TEST(TnefPropertyConsts, IdentifiersMapByFirstMatchAndUnknownIsNull) {
    struct Case {
        uint16_t raw;
        TTnefPropertyId id;
    } cases[] = {
        {0x1000, TTnefPropertyId::piBody},
        {0x1009, TTnefPropertyId::piRtfCompressed},
        {0x1013, TTnefPropertyId::piBodyHtml},
        {0x3001, TTnefPropertyId::piDisplayName},
        {0x3701, TTnefPropertyId::piAttachData},
        {0x3704, TTnefPropertyId::piAttachFilename},
        {0x3707, TTnefPropertyId::piAttachLongFilename},
        {0x370E, TTnefPropertyId::piAttachMimeTag},
        {0x3711, TTnefPropertyId::piAttachContentBase},
        {0x3712, TTnefPropertyId::piAttachContentId},
        {0x3713, TTnefPropertyId::piAttachContentLocation},
        {0x3716, TTnefPropertyId::piAttachDisposition},
        {0x0000, TTnefPropertyId::piNull},
        {0x0E07, TTnefPropertyId::piNull},
        {0xFFFF, TTnefPropertyId::piNull},
    };
    for (const auto& c : cases) {
        // 0x1102 is the multi-value flag 0x1000 together with 0x0102 for ptBinary. The id is
        // passed as qint16, so values from 0x8000 up turn negative, and 0xFFFF becomes -1.
        const TTnefPropertyTag tag(0x1102, qint16(c.raw));
        EXPECT_EQ(tag.Id(), c.id) << std::hex << c.raw;
        EXPECT_EQ(tag.PropertyType(), TTnefPropertyType::ptBinary);
        EXPECT_TRUE(tag.IsMultiValued());
        // Named ids run from 0x8000 to 0xFFFE; 0xFFFF is left out although it lies above the start
        // of the range.
        EXPECT_EQ(tag.IsNamed(), c.raw >= 0x8000 && c.raw != 0xFFFF);
    }
}

} // namespace
