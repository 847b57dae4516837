// The third-party TNEF samples: every attachment file the other decoder wrote (folder X/ beside
// X.tnef) must come out of our decoder with the same bytes.
#include "TnefTestUtil.h"
#include "core/tnef/Streams.h"
#include "core/tnef/TnefAttachmentParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::tnef;
using namespace pv::tnef::test;

namespace {

const QString kCorpus = QStringLiteral(PV_CORPORA_DIR "/tnef");

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString decode(const QString& tnefPath, const QString& outDir) {
    FileInputStream in(tnefPath);
    if (!in.open()) return QStringLiteral("cannot open");
    return errorOf([&] { TTnefAttachmentParser().Parse(in, outDir + QLatin1Char('/')); });
}

// Our temporary names for attachments that never got a name: "Untitled.dat", "1", "2", ...
QStringList unnamedInOrder(const QStringList& files) {
    QStringList out;
    if (files.contains(QStringLiteral("Untitled.dat"))) out << QStringLiteral("Untitled.dat");
    for (int n = 1; files.contains(QString::number(n)); ++n)
        out << QString::number(n);
    return out;
}

// The other decoder keeps the 16-byte interface identifier in front of an embedded object
// (here IID_IStorage); ours writes the object alone.
const QByteArray kIidIStorage = QByteArray::fromHex("0b00000000000000c000000000000046");

bool sameContent(const QByteArray& theirs, const QByteArray& ours) {
    if (theirs == ours) return true;
    QByteArray ourLf = ours;
    ourLf.replace("\r\n", "\n"); // their text files may have LF where the stream has CRLF
    if (theirs == ourLf) return true;
    return theirs.startsWith(kIidIStorage) && theirs.mid(16) == ours;
}

TEST(TnefCorpus, AttachmentsMatchTheOtherDecoder) {
    if (!QFileInfo::exists(kCorpus))
        GTEST_SKIP() << "corpus folder " << kCorpus.toStdString() << " is absent";
    const QStringList streams = QDir(kCorpus).entryList({"*.tnef"}, QDir::Files, QDir::Name);
    int compared = 0;
    for (const QString& streamName : streams) {
        const QString base = QFileInfo(streamName).completeBaseName();
        const QString expectedDir = kCorpus + QLatin1Char('/') + base;
        if (!QFileInfo(expectedDir).isDir()) continue; // the damaged ones, below
        SCOPED_TRACE(base.toStdString());
        QTemporaryDir out;
        ASSERT_EQ(decode(kCorpus + QLatin1Char('/') + streamName, out.path()), QString());
        const QStringList ours = filesIn(out.path());
        const QStringList unnamed = unnamedInOrder(ours);
        static const QRegularExpression untitled(QStringLiteral("^Untitled Attachment\\.(\\d+)$"));

        for (const QString& theirName : filesIn(expectedDir)) {
            if (theirName.startsWith(QLatin1String("message.")))
                continue; // bodies follow our own rules
            QString ourName;
            const auto m = untitled.match(theirName);
            if (m.hasMatch()) {
                const int n = m.captured(1).toInt();
                ourName = n >= 1 && n <= unnamed.size() ? unnamed[n - 1] : QString();
            } else if (ours.contains(theirName)) {
                ourName = theirName;
            } else if (ours.contains(theirName + QStringLiteral(".dat"))) {
                ourName = theirName + QStringLiteral(".dat"); // named from its title
            }
            ASSERT_FALSE(ourName.isEmpty())
                << theirName.toStdString() << " missing; ours: " << ours.join(", ").toStdString();
            EXPECT_TRUE(sameContent(readFile(expectedDir + QLatin1Char('/') + theirName),
                                    readFile(out.filePath(ourName))))
                << theirName.toStdString();
            ++compared;
        }

        // The bodies the list names exist under our names.
        const QStringList listed =
            QString::fromUtf8(readFile(kCorpus + QLatin1Char('/') + base + QStringLiteral(".list")))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (listed.contains(QStringLiteral("body.rtf"))) {
            const QByteArray rtf = readFile(out.filePath(QStringLiteral("RtfCompressed.dat")));
            EXPECT_TRUE(rtf.mid(8, 4) == "LZFu" || rtf.mid(8, 4) == "MELA") << "compressed RTF";
        }
        if (listed.contains(QStringLiteral("body.html")))
            EXPECT_TRUE(ours.contains(QStringLiteral("Body.html")));
    }
    EXPECT_GE(compared, 20);
}

TEST(TnefCorpus, DamagedStreams) {
    if (!QFileInfo::exists(kCorpus))
        GTEST_SKIP() << "corpus folder " << kCorpus.toStdString() << " is absent";
    // garbage-at-end: a stray line end after the last attribute, read as a level byte.
    {
        QTemporaryDir out;
        EXPECT_EQ(decode(kCorpus + QStringLiteral("/garbage-at-end.tnef"), out.path()),
                  QStringLiteral("Invalid attribute level"));
        // Everything before the garbage decodes as it would without it.
        QByteArray clean = readFile(kCorpus + QStringLiteral("/garbage-at-end.tnef"));
        clean.chop(1);
        QTemporaryDir cleanOut;
        MemoryInputStream in(clean);
        TTnefAttachmentParser().Parse(in, cleanOut.path() + QLatin1Char('/'));
        EXPECT_EQ(filesIn(out.path()), filesIn(cleanOut.path()));
    }
    // multi-name-property: a multi-valued named property that other decoders stumble over;
    // its layout is consistent, and the message (an appointment) has no body or attachment.
    {
        QTemporaryDir out;
        EXPECT_EQ(decode(kCorpus + QStringLiteral("/multi-name-property.tnef"), out.path()),
                  QString());
        EXPECT_TRUE(filesIn(out.path()).isEmpty());
    }
}

} // namespace
