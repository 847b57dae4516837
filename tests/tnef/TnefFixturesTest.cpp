// Our own small streams in tests/fixtures/tnef: pathological lengths and counts, names that
// try to leave the folder, and every input the fuzz target ever crashed on. Each fixture has
// its expected outcome here; a fixture without one fails the test.
#include "TnefTestUtil.h"
#include "core/tnef/Streams.h"
#include "core/tnef/TnefAttachmentParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace pv::tnef;
using namespace pv::tnef::test;

namespace {

struct Expected {
    QString error;     // "" = decodes
    QStringList files; // in the destination folder afterwards
};

const std::map<QString, Expected>& expectations() {
    static const std::map<QString, Expected> table = {
        {"huge-title-length.tnef", {"Invalid Stream", {}}},
        {"huge-name-value.tnef", {"Invalid Stream", {}}},
        {"negative-attribute-length.tnef", {"Invalid Stream", {"Untitled.dat"}}},
        {"huge-empty-value-count.tnef", {"", {"ok.txt"}}},
        {"escaping-names.tnef", {"", {"passwd"}}},
    };
    return table;
}

TEST(TnefFixtures, EachFixtureHasItsOutcome) {
    const QString dir = QStringLiteral(PV_FIXTURES_DIR "/tnef");
    const QStringList fixtures = QDir(dir).entryList({"*.tnef"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(fixtures.isEmpty());
    for (const QString& name : fixtures) {
        SCOPED_TRACE(name.toStdString());
        const auto it = expectations().find(name);
        ASSERT_NE(it, expectations().end()) << "no expected outcome for this fixture";
        QFile file(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        MemoryInputStream in(file.readAll());
        QTemporaryDir root;
        const QString out = root.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        EXPECT_EQ(errorOf([&] { TTnefAttachmentParser().Parse(in, out + QLatin1Char('/')); }),
                  it->second.error);
        EXPECT_EQ(filesIn(out), it->second.files);
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"out"});
    }
}

} // namespace
