// TTnefAttachmentParser and TAttachmentInfo: which files a stream becomes and their names.
#include "core/tnef/TnefAttachmentParser.h"
#include "TnefBuilder.h"
#include "TnefTestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace pv::tnef;
using namespace pv::tnef::test;

namespace {

// A file that cannot be opened gives "<missing>" instead of an empty array, so a comparison fails
// visibly even where the expected content is empty.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes an empty file. ASSERT_TRUE returns from the enclosing function, which must therefore
// return void; here it leaves just touch(), so the calling test is marked as failed but goes on.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// One decoding into a temporary folder of its own, which is removed with the struct. run() keeps
// the decoder's message, empty after success, so a test can check both the error and what a failed
// run left behind.
struct Decode {
    QTemporaryDir dir;
    QString error;
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QStringList files() const { return filesIn(dir.path()); }
    void run(const QByteArray& stream) {
        MemoryInputStream in(stream);
        error = errorOf([&] { TTnefAttachmentParser().Parse(in, dir.path() + QLatin1Char('/')); });
    }
};

// One attachment: render data, optional data attribute, optional title, properties.
void attachment(StreamBuilder& s, const QByteArray& data, const PropertyList& props,
                const QByteArray& title = QByteArray()) {
    // The render data opens the attachment, so it has to come first; in a stream with several
    // attachments it also divides one from the next.
    s.renderData();
    // A null title writes no attribute at all, while an empty one ("") writes an attribute that
    // holds just the terminator.
    if (!title.isNull()) s.attribute(kAttachment, kAttachTitle, title + '\0');
    // The stored checksum is 0, which is wrong for a value such as "data" (100 + 97 + 116 + 97 =
    // 410). Tests that expect no error thus also check that a wrong checksum on attachment data
    // does not stop the decoding.
    s.attribute(kAttachment, kAttachData, data, 0);
    s.attribute(kAttachment, kAttachmentProps, props.value());
}

// Body files keep the terminator and the padding of the stored property value. A data attribute
// has no padding, so Report.pdf holds exactly its 8 bytes. The property 0x0E07 is there to show
// that other message properties make no file.
TEST(TnefAttachmentParser, BodiesAreWrittenAsStored) {
    Decode d;
    StreamBuilder s;
    // The HTML body is put together by hand because unicode() would add a two-byte terminator: the
    // value would then be 8 bytes long, need no padding and leave that case untested.
    s.version().codePage(932).attribute(kMessage, kMapiProperties,
                                        PropertyList()
                                            .string8(kPidBody, "Hi") // "Hi\0" + one byte of padding
                                            .tag(0x001F, kPidBodyHtml)
                                            .u32(1)
                                            .data(utf16("<p>")) // 6 bytes + 2 of padding
                                            .binary(kPidRtfCompressed, "LZFu12345")
                                            .longValue(0x0E07, 1)
                                            .value());
    attachment(s, "PDF data",
               PropertyList()
                   .string8(kPidAttachFilename, "REPORT~1.PDF")
                   .unicode(kPidAttachLongFilename, QStringLiteral("Report.pdf")));
    d.run(s.bytes());
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.files(), (QStringList{"Body.html", "Body.txt", "Report.pdf", "RtfCompressed.dat"}));
    EXPECT_EQ(readFile(d.path("Body.txt")), QByteArray("Hi\0\0", 4));
    EXPECT_EQ(readFile(d.path("Body.html")), utf16("<p>") + QByteArray(2, '\0'));
    // 9 bytes of data are followed by 3 of padding, 12 in all.
    EXPECT_EQ(readFile(d.path("RtfCompressed.dat")), QByteArray("LZFu12345\0\0\0", 12));
    EXPECT_EQ(readFile(d.path("Report.pdf")), QByteArray("PDF data"));
}

// The long name is tried first, then the short name, then the title with .dat. When the chosen
// name is taken, the number goes into the short name, before its extension: REPORT~1.PDF becomes
// REPORT~1 + 1 + .PDF. Without a short name the file gets a bare number.
TEST(TnefAttachmentParser, FinalNames) {
    struct Case {
        const char* what;
        QByteArray title;
        QByteArray shortName;
        QString longName;
        QStringList present; // files already in the folder
        QString expected;
    } cases[] = {
        {"long name first", "Title", "SHORT.TXT", "Long name.txt", {}, "Long name.txt"},
        {"short name", "Title", "SHORT.TXT", "", {}, "SHORT.TXT"},
        {"title + .dat", "Scan", {}, "", {}, "Scan.dat"},
        {"number before the short name's extension",
         {},
         "REPORT~1.PDF",
         "Report.pdf",
         {"Report.pdf"},
         "REPORT~11.PDF"},
        {"numbers go on", {}, "A.TXT", "a.txt", {"a.txt", "A1.TXT"}, "A2.TXT"},
        {"folder parts dropped", {}, "", "..\\..\\up\\evil.txt", {}, "evil.txt"},
        {"slashes and drive", {}, "C:x.bin", "/etc/passwd", {}, "passwd"},
        {"drive only short name", {}, "C:x.bin", "", {}, "x.bin"},
        {"reserved characters cleaned", {}, "", "a<b>|c?.txt", {}, "a_b__c_.txt"},
        {"nothing left falls through", "T", "", "..", {}, "T.dat"},
        {"same as its temporary name", {}, "", "Untitled.dat", {}, "Untitled.dat"},
        // The temporary name ("1" here: Untitled.dat is taken) counts as taken while the
        // data waits for the final name, as if the file were there to be renamed.
        {"held temporary number skipped", {}, "", "x.txt", {"Untitled.dat", "x.txt"}, "2"},
        {"final name equal to a numbered temporary name", {}, "", "1", {"Untitled.dat"}, "1"},
        {"short name numbering meets the temporary name",
         {},
         "Untitled.dat",
         "",
         {"Untitled.dat"},
         "Untitled1.dat"},
    };
    for (const auto& c : cases) {
        Decode d;
        // These files must exist before the decoding starts, since they are what makes a name
        // count as taken.
        for (const QString& p : c.present)
            touch(d.path(p));
        // An empty name is left out of the list, so the decoder meets no such property rather than
        // one with an empty value.
        PropertyList props;
        if (!c.shortName.isEmpty()) props.string8(kPidAttachFilename, c.shortName);
        if (!c.longName.isEmpty()) props.unicode(kPidAttachLongFilename, c.longName);
        StreamBuilder s;
        attachment(s, "data", props, c.title);
        d.run(s.bytes());
        EXPECT_EQ(d.error, "") << c.what;
        EXPECT_TRUE(d.files().contains(c.expected))
            << c.what << ": " << d.files().join(", ").toStdString();
        // Exactly one more file than before shows two things: the temporary name did not stay
        // beside the final one, and no file already there was replaced.
        EXPECT_EQ(d.files().size(), c.present.size() + 1) << c.what;
        EXPECT_EQ(readFile(d.path(c.expected)), QByteArray("data")) << c.what;
    }
}

// A name taken by a link, a dangling one included, is never written through.
TEST(TnefAttachmentParser, LinksInTheFolderAreNeverFollowed) {
    Decode d;
    QTemporaryDir outside;
    const QString target = outside.path() + "/victim.txt";
    // QFile::exists() is false for a dangling link, so a check with it alone would take a.txt for
    // free, and writing there would create victim.txt in the other folder.
    ASSERT_TRUE(QFile::link(target, d.path("a.txt")));          // dangling
    ASSERT_TRUE(QFile::link(outside.path(), d.path("a1.txt"))); // to a folder
    StreamBuilder s;
    attachment(s, "data", PropertyList().string8(kPidAttachFilename, "a.txt"));
    d.run(s.bytes());
    EXPECT_EQ(d.error, "");
    // Both links count as taken names, so the numbering passes a.txt and a1.txt and stops at
    // a2.txt.
    EXPECT_EQ(readFile(d.path("a2.txt")), QByteArray("data"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(filesIn(outside.path()).isEmpty());
}

// The limit is counted in UTF-8 bytes, not characters. U+3042 takes 3 bytes, so this name has 300
// * 3 + 4 = 904 bytes and must come down to 200 or fewer with .pdf still at its end.
TEST(TnefAttachmentParser, LongNamesAreShortenedKeepingTheExtension) {
    Decode d;
    StreamBuilder s;
    attachment(
        s, "x",
        PropertyList().unicode(kPidAttachLongFilename, QString(300, QChar(0x3042)) + ".pdf"));
    d.run(s.bytes());
    ASSERT_EQ(d.files().size(), 1);
    EXPECT_TRUE(d.files()[0].endsWith(".pdf"));
    EXPECT_LE(d.files()[0].toUtf8().size(), 200);
}

TEST(TnefAttachmentParser, UnnamedAttachmentsAndDoubleData) {
    Decode d;
    StreamBuilder s;
    // With neither a name nor a title the data keeps its temporary name: Untitled.dat for the
    // first attachment, then 1 for the second because Untitled.dat is taken.
    attachment(s, "first", PropertyList());
    attachment(s, "second", PropertyList());
    // Data in the attribute and in a property: two files, the last one renamed.
    attachment(s, "from attribute",
               PropertyList()
                   .string8(kPidAttachFilename, "both.txt")
                   .binary(kPidAttachData, "from property"));
    d.run(s.bytes());
    EXPECT_EQ(d.error, "");
    // The third attachment's attribute data was stored as 2, the next free number, and stays
    // there; the data from the property is the file that gets the name both.txt. The expected list
    // has capitals before small letters.
    EXPECT_EQ(d.files(), (QStringList{"1", "2", "Untitled.dat", "both.txt"}));
    EXPECT_EQ(readFile(d.path("Untitled.dat")), QByteArray("first"));
    EXPECT_EQ(readFile(d.path("1")), QByteArray("second"));
    EXPECT_EQ(readFile(d.path("2")), QByteArray("from attribute"));
    EXPECT_EQ(readFile(d.path("both.txt")), QByteArray("from property"));
}

// A destination that is no folder: every name fails to be looked up or created. The decoder
// reports it instead of counting on to the next free number for ever.
TEST(TnefAttachmentParser, ADestinationThatIsAFileIsAnError) {
    // The destination is a path below a plain file, so no file can be created there whatever its
    // name.
    QTemporaryDir dir;
    const QString file = dir.path() + "/plain";
    touch(file);
    const auto parse = [&](const QByteArray& stream) {
        MemoryInputStream in(stream);
        return errorOf([&] { TTnefAttachmentParser().Parse(in, file + '/'); });
    };
    // Three ways to the same failure: a small attachment with a name, one of 300 KiB without a
    // name, and a message body, which is written without any attachment.
    StreamBuilder small, large, body;
    attachment(small, "data", PropertyList().string8(kPidAttachFilename, "a.txt"));
    attachment(large, QByteArray(300 * 1024, 'x'), PropertyList());
    body.attribute(kMessage, kMapiProperties, PropertyList().string8(kPidBody, "text").value());
    for (const QByteArray& stream : {small.bytes(), large.bytes(), body.bytes()}) {
        // Only the start of the message is compared, because the path that follows it depends on
        // the temporary folder.
        const QString error = parse(stream);
        EXPECT_TRUE(error.startsWith(QStringLiteral("ファイルを作成できません: ")))
            << error.toStdString();
    }
    // Cut inside the data: the partial data finds no name either, and the error that stopped
    // the decoding is the one reported.
    EXPECT_EQ(parse(small.bytes().left(small.bytes().indexOf("data") + 2)), "Invalid Stream");
}

// The four bytes before .xls are 見積 in code page 932. The code page attribute stands ahead of the
// attachment, so it is known when the name is read.
TEST(TnefAttachmentParser, JapaneseNamesInTheStreamCodePage) {
    Decode d;
    StreamBuilder s;
    s.codePage(932);
    // The title passed here is empty but not null, so a title attribute without text is written;
    // the short name must still be the one used.
    attachment(s, "x", PropertyList().string8(kPidAttachFilename, "\x8c\xa9\x90\xcf.xls"), "");
    d.run(s.bytes());
    EXPECT_EQ(d.files(), (QStringList{QStringLiteral("見積.xls")}));
}

// An error does not roll back the files made before it. Body.txt stays because its property comes
// before the bad one, and attachment data stays under its temporary name because the decoding
// stopped before a final name was given. In the cut stream, 40 bytes precede the data (6 of
// header, 25 of render data, 9 in front of the value), so 7960 of the 9000 data bytes are left.
TEST(TnefAttachmentParser, FailuresLeaveWhatWasWritten) {
    struct Case {
        const char* what;
        QByteArray stream;
        QString error;
        QStringList files;
    } cases[] = {
        {"not TNEF", QByteArray("Hello, world"), "Invalid TNEF format", {}},
        {"body of type ptLong",
         StreamBuilder()
             .attribute(kMessage, kMapiProperties,
                        PropertyList().string8(kPidBody, "text").longValue(kPidBodyHtml, 1).value())
             .bytes(),
         "Invalid tnef format for the message body",
         {"Body.txt"}},
        {"file name not text",
         StreamBuilder()
             .renderData()
             .attribute(kAttachment, kAttachData, "abc")
             .attribute(kAttachment, kAttachmentProps,
                        PropertyList().longValue(kPidAttachMimeTag, 1).value())
             .bytes(),
         "Invalid property value",
         {"Untitled.dat"}},
        {"stream cut inside attachment data",
         StreamBuilder()
             .renderData()
             .attribute(kAttachment, kAttachData, QByteArray(9000, 'z'))
             .bytes()
             .left(8000),
         "Invalid Stream",
         {"Untitled.dat"}},
    };
    for (const auto& c : cases) {
        Decode d;
        d.run(c.stream);
        EXPECT_EQ(d.error, c.error) << c.what;
        // Only the names are compared, so the content of a partly written file is not checked
        // here.
        EXPECT_EQ(d.files(), c.files) << c.what;
    }
}

// Numbering remembers the last number per stem; the names must stay those of counting from 1.
TEST(TnefAttachmentParser, NumberingCountsOnAndReusesFreedNumbers) {
    struct Case {
        const char* what;
        std::function<void(StreamBuilder&)> build;
        QStringList files;
    };
    const auto named = [](const QByteArray& name) {
        return PropertyList().string8(kPidAttachFilename, name);
    };
    // The first case finds each number taken by the attachment before it. The second needs a
    // number that is in use for a while and then released, which a remembered last number could
    // wrongly skip.
    const std::vector<Case> cases = {
        {"five attachments of one name count on",
         [&](StreamBuilder& s) {
             for (int i = 0; i < 5; ++i)
                 attachment(s, "x", named("a.pdf"));
         },
         {"a.pdf", "a1.pdf", "a2.pdf", "a3.pdf", "a4.pdf"}},
        {"a temporary number renamed away is free again",
         [&](StreamBuilder& s) {
             attachment(s, "1", PropertyList()); // stays Untitled.dat
             // The first round stores its data as a1.pdf and renames it to a.pdf, which frees
             // a1.pdf. The second uses a1.pdf again; a.pdf is taken and a1.pdf is held by its own
             // data, so it ends as a2.pdf. The third ends as a3.pdf in the same way, and a1.pdf is
             // absent from the result.
             for (int i = 0; i < 3; ++i) {
                 // short name first, then the data: the temporary name is numbered from it
                 s.renderData();
                 s.attribute(kAttachment, kAttachmentProps,
                             named("a.pdf").binary(kPidAttachData, "data").value());
             }
         },
         {"Untitled.dat", "a.pdf", "a2.pdf", "a3.pdf"}},
    };
    for (const auto& c : cases) {
        Decode d;
        StreamBuilder s;
        c.build(s);
        d.run(s.bytes());
        EXPECT_TRUE(d.error.isEmpty()) << c.what << ": " << d.error.toStdString();
        EXPECT_EQ(d.files(), c.files) << c.what;
    }
}

// Drives the naming class directly, without a stream. The steps build on each other: the file
// touched after the first call is what makes the later calls number their names.
TEST(TnefAttachmentInfo, GenerateSaveToFileNameNumbersFromTheShortName) {
    QTemporaryDir dir;
    TAttachmentInfo info(dir.path());
    EXPECT_EQ(info.BaseFolder(), dir.path() + "/");
    EXPECT_EQ(info.GenerateSaveToFileName("Untitled.dat"), dir.path() + "/Untitled.dat");
    touch(dir.path() + "/Untitled.dat");
    // No short name is set yet, so the number stands alone, without a stem or extension.
    EXPECT_EQ(info.GenerateSaveToFileName("Untitled.dat"), dir.path() + "/1");
    info.SetFileName("sub\\Name.tar.gz");
    // The folder part is dropped and the number goes before the last extension only. Name.tar.gz
    // itself is free but not chosen: the wanted name was Untitled.dat, and the short name serves
    // just as the pattern for numbering.
    EXPECT_EQ(info.GenerateSaveToFileName("Untitled.dat"), dir.path() + "/Name.tar1.gz");
    // Generating a name also records it, and RenameSavedAttachment() relies on that record.
    EXPECT_EQ(info.SaveToFileName(), dir.path() + "/Name.tar1.gz");
    // Both the generated name and the short name must be gone, or the next attachment would
    // inherit them.
    info.Reset();
    EXPECT_TRUE(info.SaveToFileName().isEmpty());
    EXPECT_TRUE(info.FileName().isEmpty());
    info.RenameSavedAttachment(); // nothing saved: nothing happens
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Untitled.dat"});
}

} // namespace
