#include "app/view/FileAssociationDetails.h"

#include <gtest/gtest.h>

using pv::view::TFileAssociationDetails;

TEST(FileAssociationDetails, IconSizeFollowsResolution) {
    const struct {
        int dpi, size;
    } cases[] = {{96, 24}, {120, 24}, {121, 32}, {144, 32}, {191, 32}, {192, 48}, {288, 48}};
    for (const auto& c : cases) {
        EXPECT_EQ(TFileAssociationDetails::iconSizeForDpi(c.dpi), c.size) << c.dpi;
        EXPECT_EQ(TFileAssociationDetails(c.dpi).iconSize(), QSize(c.size, c.size)) << c.dpi;
    }
}

TEST(FileAssociationDetails, CollectsUpperCaseExtensionsWithDuplicates) {
    TFileAssociationDetails d;
    d.AddFile(QStringLiteral("report.pdf"));
    d.AddFile(QStringLiteral("README"));           // no dot: nothing
    d.AddExtension(QStringLiteral("  "));          // blank: nothing
    d.AddFile(QStringLiteral("dir.v2/notes.txt")); // the file name's dot, not the folder's
    d.AddFile(QStringLiteral("other.PDF"));
    EXPECT_EQ(d.Extensions(), (QStringList{QStringLiteral(".PDF"), QStringLiteral(".TXT"),
                                           QStringLiteral(".PDF")}));
    d.GetFileIconsAndDescriptions();
    ASSERT_EQ(d.Images().size(), 3);
    ASSERT_EQ(d.Descriptions().size(), 3);
    // Icons by type from the theme, equal for equal types, so index k stays row k.
    EXPECT_EQ(d.Images()[0].name(), QStringLiteral("application-pdf"));
    EXPECT_EQ(d.Images()[2].name(), d.Images()[0].name());
    EXPECT_NE(d.Images()[1].name(), d.Images()[0].name());
    EXPECT_FALSE(d.Descriptions()[0].isEmpty());
    EXPECT_LE(d.Descriptions()[0].size(), 80);
}

TEST(FileAssociationDetails, RebuildStaysInStepAfterClear) {
    TFileAssociationDetails d;
    d.AddExtension(QStringLiteral(".pdf"));
    d.GetFileIconsAndDescriptions();
    d.AddExtension(QStringLiteral(".dat"));
    d.GetFileIconsAndDescriptions(); // appends only the new one
    ASSERT_EQ(d.Images().size(), 2);
    EXPECT_FALSE(d.Images()[1].isNull());

    d.Clear(); // extensions only; icons stay until the next rebuild
    EXPECT_TRUE(d.Extensions().isEmpty());
    EXPECT_EQ(d.Images().size(), 2);
    d.AddExtension(QStringLiteral(".txt"));
    d.GetFileIconsAndDescriptions(); // a different list: rebuilt from the start
    ASSERT_EQ(d.Images().size(), 1);
    EXPECT_EQ(d.Images()[0].name(),
              TFileAssociationDetails::iconFor(QStringLiteral(".txt")).name());
}
