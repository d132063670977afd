/*
 * Checks the resource records the extra dialogue asks for. begin(character) releases slot 0 and
 * loads a face file into slot 2, with file KAO0 for character 0 and KAO1 for any other. Calls on a
 * const object give equal results and leave count alone. finish releases slots 2 to 10 and loads a
 * sheet and a picture, both named from the count held before the call. The call then raises count,
 * which wraps after 256 calls.
 */
#include "bosses/extra_dialog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ed = vesk::portable::extra_dialog;

namespace {

// Builds one expected record. The file defaults to empty, as in the release records of kind 0.
ed::Resource record(std::int32_t kind, std::int32_t slot, std::string file = {}) {
    return ed::Resource{kind, slot, std::move(file)};
}

}  // namespace

TEST(ExtraDialog, BeginReleasesTheBackgroundAndLoadsThePlayersFacesWithoutCounting) {
    const ed::Resources resources;
    const std::vector<ed::Resource> tarin = {record(0, 0), record(1, 2, "KAO0.cd2")};
    const std::vector<ed::Resource> kessla = {record(0, 0), record(1, 2, "KAO1.cd2")};
    EXPECT_EQ(resources.begin(0), tarin);
    EXPECT_EQ(resources.begin(0), tarin);  // const: the same records every call
    EXPECT_EQ(resources.begin(1), kessla);
    EXPECT_EQ(resources.begin(7), kessla);  // any character but 0
    EXPECT_EQ(resources.count, 0);
}

TEST(ExtraDialog, FinishReleasesTheFacesAndLoadsTheNextBossSheetAndPicture) {
    ed::Resources resources;
    std::vector<ed::Resource> expected;
    for (std::int32_t slot = 2; slot <= 10; ++slot) expected.push_back(record(0, slot));
    expected.push_back(record(1, 8, "bss7.cd2"));
    expected.push_back(record(2, 0, "bb0.cdg"));
    EXPECT_EQ(resources.finish(0), expected);
    EXPECT_EQ(resources.count, 1);

    expected[9].file = "bss8.cd2";
    expected[10].file = "bb1.cdg";
    EXPECT_EQ(resources.finish(1), expected);
    EXPECT_EQ(resources.count, 2);
    EXPECT_EQ(resources.finish(1).size(), 11u);
}

TEST(ExtraDialog, TheCountWrapsAtTwoHundredFiftySixAndNamesTheFirstSheetAgain) {
    ed::Resources resources;
    // 256 calls bring the count back to 0. The next finish therefore names bss7 again, and the one
    // after names bss8, whatever the argument.
    for (int call = 0; call < 256; ++call) resources.finish(0);
    EXPECT_EQ(resources.count, 0);
    EXPECT_EQ(resources.finish(0).at(9).file, "bss7.cd2");
    EXPECT_EQ(resources.finish(0).at(9).file, "bss8.cd2");
}
