/*
 * Checks that le16 reads two bytes low byte first, so 0x34, 0x12 gives 0x1234, and that every
 * offset leaving fewer than two bytes throws.
 */
#include "app/main.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vp = vesk::portable;

TEST(Le16, ReadsLittleEndianAndRefusesShortFields) {
    const vp::Bytes bytes{0x34, 0x12, 0xFF};
    EXPECT_EQ(vp::le16(bytes, 0), 0x1234);
    for (std::size_t offset : {2u, 3u, 100u}) {
        try {
            vp::le16(bytes, offset);
            FAIL() << "offset " << offset;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "short LE16 field");
        }
    }
}
