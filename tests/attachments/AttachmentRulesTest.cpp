// The enabling rules of lists I and II, double-click and the refusals, as one table each.
#include "core/attachments/AttachmentRules.h"

#include <gtest/gtest.h>

using namespace pv::attachments;

namespace {

struct Expect {
    bool save, open, gpg;
};

TEST(AttachmentRules, SelectingInListI) {
    struct Case {
        const char* caption;
        Expect e;
        DoubleClickAction doubleClick;
    };
    const Case cases[] = {
        {"report.pdf", {true, true, false}, DoubleClickAction::OpenWithA1},
        {"winmail.dat", {true, false, false}, DoubleClickAction::OpenWithA1},
        {"message.asc", {true, true, true}, DoubleClickAction::DecryptGpgA1},
        {"data.gpg", {true, false, true}, DoubleClickAction::DecryptGpgA1},
        {"x.encrypted.txt", {true, false, true}, DoubleClickAction::DecryptGpgA1},
        {"MESSAGE.ASC", {true, true, true}, DoubleClickAction::DecryptGpgA1},
        {"key.PGP", {true, false, true}, DoubleClickAction::DecryptGpgA1},
        {"ver.dat", {true, false, false}, DoubleClickAction::OpenWithA1},
        {"noextension", {true, true, false}, DoubleClickAction::OpenWithA1},
        {"gpg-notes.txt",
         {true, true, false},
         DoubleClickAction::OpenWithA1}, // "gpg" in the stem only
    };
    for (const Case& c : cases) {
        const ActionStates s = selectInListI(c.caption);
        EXPECT_EQ(s.SavetoDisk, c.e.save) << c.caption;
        EXPECT_EQ(s.OpenWith, c.e.open) << c.caption;
        EXPECT_EQ(s.DecryptGpg, c.e.gpg) << c.caption;
        EXPECT_EQ(s.SaveToDiskDGpg, c.e.gpg) << c.caption;
        EXPECT_FALSE(s.SaveToDiskA2.has_value()) << c.caption;
        EXPECT_FALSE(s.OpenWithA2.has_value()) << c.caption;
        EXPECT_EQ(doubleClickInListI(c.caption), c.doubleClick) << c.caption;
    }
}

TEST(AttachmentRules, SelectingInListII) {
    struct Case {
        const char* caption;
        bool open;
    };
    const Case cases[] = {{"Body.DAT", false},      {"RtfCompressed.dat", false},
                          {"signature.ASC", false}, {"data.GPG", false},
                          {"key.pgp", false},       {"picture.png", true},
                          {"Body.html", true},      {"noextension", true}};
    for (const Case& c : cases) {
        const ActionStates s = selectInListII(c.caption);
        EXPECT_EQ(s.SavetoDisk, true) << c.caption;
        EXPECT_EQ(s.SaveToDiskA2, true) << c.caption;
        EXPECT_EQ(s.OpenWith, c.open) << c.caption;
        EXPECT_EQ(s.OpenWithA2, c.open) << c.caption;
        EXPECT_FALSE(s.DecryptGpg.has_value()) << c.caption;
    }
}

TEST(AttachmentRules, LeavingAndRefusals) {
    EXPECT_EQ(leaveListI().SavetoDisk, false);
    EXPECT_EQ(leaveListI().DecryptGpg, false);
    EXPECT_FALSE(leaveListI().OpenWithA2.has_value());
    EXPECT_EQ(leaveListII().OpenWithA2, false);
    EXPECT_EQ(leaveListII().SaveToDiskA2, false);
    EXPECT_FALSE(leaveListII().DecryptGpg.has_value());

    struct Case {
        const char* caption;
        bool refusedI, refusedII, encryptedII;
    };
    const Case cases[] = {
        {"PGP_MIME version identification.dat", true, true, false},
        {"pgp_mime VERSION identification.DAT", true, true, false},
        {"data.gpg", true, true, true},
        {"data.PGP", true, true, true},
        {"message.asc", false, true, true},
        {"report.pdf", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusedForOpenListI(c.caption), c.refusedI) << c.caption;
        EXPECT_EQ(refusedForOpenListII(c.caption), c.refusedII) << c.caption;
        EXPECT_EQ(isEncryptedListIIEntry(c.caption), c.encryptedII) << c.caption;
    }
    EXPECT_TRUE(refusedForSaveOutlook("key.ASC"));
    EXPECT_FALSE(refusedForSaveOutlook("key.asc.txt"));
    EXPECT_EQ(captionExtension("dir.v2/name"), QString());
    EXPECT_EQ(captionExtension("a.tar.gz"), QStringLiteral(".gz"));
}

} // namespace
