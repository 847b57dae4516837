// TTnefReader: stream header, attribute walk, skipping, checksums, text decoding.
#include "core/tnef/TnefReader.h"
#include "TnefBuilder.h"
#include "TnefTestUtil.h"
#include "core/tnef/TnefAttribute.h"

#include <gtest/gtest.h>

using namespace pv::tnef;
using namespace pv::tnef::test;

namespace {

// Gives the raw value of a version attribute, for the case where the test sets the checksum
// itself.
QByteArray u32Bytes(uint32_t v) {
    QByteArray b;
    putU32(b, v);
    return b;
}

TEST(TnefReader, StreamHeader) {
    // The header is 6 bytes: four of signature and two of attachment key. The rows are a complete
    // header with nothing after it, a cut signature, a wrong signature at full length, and a key
    // that lacks its second byte. Too short and wrong are reported as different errors.
    struct Case {
        QByteArray bytes;
        QString error;
    } cases[] = {
        {StreamBuilder().bytes(), ""},
        {QByteArray("\x78\x9F\x3E", 3), "Invalid Stream"},
        {QByteArray("abcd\0\0", 6), "Invalid TNEF format"},
        {QByteArray("\x78\x9F\x3E\x22\x01", 5), "Invalid Stream"},
    };
    for (const auto& c : cases) {
        MemoryInputStream in(c.bytes);
        // Starts as true, so the final check passes only if NextAttribute really ran and returned
        // false.
        bool more = true;
        const QString error = errorOf([&] {
            // The constructor reads the header and throws on a bad one, so the key is compared
            // only for the valid stream.
            TTnefReader reader(in);
            EXPECT_EQ(reader.AttachmentKey(), 0x1234);
            more = reader.NextAttribute();
        });
        EXPECT_EQ(error, c.error) << c.bytes.toHex().constData();
        if (c.error.isEmpty()) EXPECT_FALSE(more);
    }
}

TEST(TnefReader, WalksAttributesAndSkipsUnreadValuesWithoutCheckingThem) {
    // An unknown ID, a wholly unread value with a wrong checksum, a partly read one.
    const QByteArray stream = StreamBuilder()
                                  .attribute(kAttachment, 0x00071234, "xyz")
                                  .attribute(kMessage, kSubject, "Hello", 0xdead)
                                  .attribute(kMessage, kSubject, "Partly", 0xbeef)
                                  .attribute(kAttachment, kAttachTitle, "T")
                                  .bytes();
    MemoryInputStream in(stream);
    TTnefReader reader(in);
    ASSERT_TRUE(reader.NextAttribute());
    // An unknown id is no error: the tag becomes agNull, while level and length are still reported
    // so that the value can be skipped.
    EXPECT_EQ(reader.AttributeTag(), TTnefAttributeTag::agNull);
    EXPECT_EQ(reader.AttributeLevel(), TTnefAttributeLevel::alAttachment);
    EXPECT_EQ(reader.AttributeLength(), 3);
    // 6 bytes of stream header, then 9 of attribute header: one for the level, four for the tag
    // and four for the length. The reader stands on the first byte of the value.
    EXPECT_EQ(reader.RawReadPosition(), 6 + 9);
    ASSERT_TRUE(reader.NextAttribute());
    EXPECT_EQ(reader.AttributeTag(), TTnefAttributeTag::agSubject);
    EXPECT_EQ(reader.AttributeType(), TTnefAttributeType::atString);
    ASSERT_TRUE(reader.NextAttribute());
    EXPECT_EQ(reader.ReadBytes(3), QByteArray("Par"));
    reader.ValidateChecksum(); // not at the end: nothing checked
    // Steps over the remaining "tly" and the two checksum bytes. The stored 0xbeef is never
    // compared, because the value was not read to its end.
    ASSERT_TRUE(reader.NextAttribute());
    EXPECT_EQ(reader.AttributeTag(), TTnefAttributeTag::agAttachTitle);
    EXPECT_FALSE(reader.NextAttribute());
}

TEST(TnefReader, ChecksumOfAValueReadToItsEnd) {
    for (bool right : {true, false}) {
        const QByteArray value("Subject text");
        const QByteArray stream =
            StreamBuilder()
                .attribute(kMessage, kSubject, value,
                           right ? checksumOf(value) : uint16_t(checksumOf(value) + 1))
                .bytes();
        MemoryInputStream in(stream);
        TTnefReader reader(in);
        ASSERT_TRUE(reader.NextAttribute());
        EXPECT_EQ(reader.ReadString(), QStringLiteral("Subject text"));
        // ReadString has consumed the whole value, and that is the condition for ValidateChecksum
        // to compare anything.
        EXPECT_EQ(errorOf([&] { reader.ValidateChecksum(); }), right ? "" : "Invalid checksum");
    }
}

TEST(TnefReader, BrokenWalks) {
    // The two spellings are separate errors: "Invalid Stream" when a header is cut short, "Invalid
    // stream" when a value or its checksum is. The over-long value announces 0xff, 255 bytes, with
    // none following. The reading of 6 bytes covers "abc", its two checksum bytes and one byte of
    // the next attribute.
    struct Case {
        const char* what;
        QByteArray stream;
        int readBytes; // bytes a consumer reads of the first attribute
        QString error;
    } cases[] = {
        {"ends inside the checksum",
         StreamBuilder().attribute(kMessage, kSubject, "abc").bytes().chopped(1), 0,
         "Invalid stream"},
        {"value longer than the stream",
         StreamBuilder().raw(QByteArray("\x01\x04\x80\x01\x00\xff\x00\x00\x00", 9)).bytes(), 0,
         "Invalid stream"},
        {"consumer read into the checksum and beyond",
         StreamBuilder()
             .attribute(kMessage, kSubject, "abc")
             .attribute(kMessage, kSubject, "d")
             .bytes(),
         6, "The attribute was read incorrectly"},
        {"level 3", StreamBuilder().attribute(3, kSubject, "abc").bytes(), -1,
         "Invalid attribute level"},
        {"header cut short",
         StreamBuilder().attribute(kMessage, kSubject, "abc").raw("\x01\x04\x80").bytes(), 0,
         "Invalid Stream"},
    };
    for (const auto& c : cases) {
        MemoryInputStream in(c.stream);
        const QString error = errorOf([&] {
            TTnefReader reader(in);
            if (!reader.NextAttribute()) return;
            // Rows with 0 or -1 read nothing, so their value is left for the reader to skip.
            if (c.readBytes > 0) reader.ReadBytes(c.readBytes);
            // Damage in the first attribute shows up in this loop, since its value and checksum
            // are skipped only when the next attribute is asked for. A wrong level already fails
            // in the call above.
            while (reader.NextAttribute()) {
            }
        });
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(TnefReader, MessageLevelVersionAndCodePageAreLoadedAndChecked) {
    // Three two-byte characters and ".txt" make 10 bytes; the explicit length leaves out the
    // literal's own terminator.
    QByteArray title("\x93\xfa\x96\x7b\x8c\xea.txt", 10); // 日本語.txt in code page 932
    title.append('\0');
    title.append('\0'); // two terminators: only one is dropped
    // The code page comes twice because a later one replaces the earlier for the attributes after
    // it.
    const QByteArray stream = StreamBuilder()
                                  .version()
                                  .codePage(932)
                                  .attribute(kAttachment, kAttachTitle, title)
                                  .codePage(64999) // no converter: system ANSI, no error
                                  .attribute(kAttachment, kAttachTitle, "plain\0")
                                  .bytes();
    MemoryInputStream in(stream);
    TTnefReader reader(in);
    // Until the version attribute is reached, the reader reports 0.
    EXPECT_EQ(reader.TnefVersion(), 0);
    ASSERT_TRUE(reader.NextAttribute());
    // No attribute object was created or loaded for this: NextAttribute reads version and code
    // page on its own when it meets them.
    EXPECT_EQ(reader.TnefVersion(), 0x00010000);
    ASSERT_TRUE(reader.NextAttribute());
    EXPECT_EQ(reader.OemCodePage(), 932);
    ASSERT_TRUE(reader.NextAttribute());
    TAttachTitleAttribute attribute(reader);
    attribute.Load();
    // The second terminator stays in the title as a NUL character.
    EXPECT_EQ(attribute.Title(), QStringLiteral("日本語.txt") + QChar(0));
    ASSERT_TRUE(reader.NextAttribute());
    EXPECT_EQ(reader.OemCodePage(), 64999);
    ASSERT_TRUE(reader.NextAttribute());
    // The text is plain ASCII, so the result does not depend on which ANSI code page the system
    // has.
    EXPECT_EQ(reader.ReadString(), QStringLiteral("plain"));

    // A wrong checksum on the version fails as soon as the attribute is reached.
    MemoryInputStream bad(
        StreamBuilder().attribute(kMessage, kTnefVersion, u32Bytes(0x10000), 0).bytes());
    TTnefReader badReader(bad);
    // The constructor has accepted the header; the error comes from the step that loads the
    // version by itself.
    EXPECT_EQ(errorOf([&] { badReader.NextAttribute(); }), "Invalid checksum");
}

// Records the size of every write.
class ChunkRecorder : public OutputStream {
public:
    void write(const char* data, qint64 size) override {
        // The sizes show how the copy was split and the bytes show that nothing was lost, which
        // the joined data alone could not tell apart.
        chunks.push_back(size);
        bytes.append(data, size);
    }
    std::vector<qint64> chunks;
    QByteArray bytes;
};

TEST(TnefReader, CopiesAttachmentDataInChunksOfAtMost4096Bytes) {
    QByteArray data(10000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    MemoryInputStream in(StreamBuilder().attribute(kAttachment, kAttachData, data, 0).bytes());
    TTnefReader reader(in);
    ASSERT_TRUE(reader.NextAttribute());
    ChunkRecorder out;
    TAttachDataAttribute attribute(reader, out);
    attribute.Load();
    EXPECT_EQ(out.bytes, data);
    // 10000 = 4096 + 4096 + 1808: the last write carries only the rest, and no empty write follows
    // it.
    EXPECT_EQ(out.chunks, (std::vector<qint64>{4096, 4096, 1808}));
    EXPECT_FALSE(reader.NextAttribute()); // the wrong checksum of attachment data is not checked
}

} // namespace
