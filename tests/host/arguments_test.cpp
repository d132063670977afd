/*
 * Tests the conversion between UTF-16 and WTF-8 in both directions, how malformed bytes decode,
 * and how the POSIX hosts turn argument bytes into paths and argument lists. The round-trip tests
 * feed code units built one by one, so lone and misordered surrogates can be written. The
 * malformed-input test checks that each bad byte yields one replacement unit and decoding goes on.
 * The POSIX tests check that bytes pass through unchanged, even when they are not UTF-8.
 */
#include "host/arguments.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace va = vesk::portable::arguments;

namespace {

// Builds the string from raw 16-bit units, because a u"" literal cannot spell a lone surrogate
// such as 0xD800.
std::u16string units(std::initializer_list<std::uint16_t> list) {
    std::u16string text;
    for (const std::uint16_t unit : list) text += static_cast<char16_t>(unit);
    return text;
}

}  // namespace

// Each pair converts both ways: every UTF-16 string, well-formed or not, has exactly one WTF-8 form.
TEST(Arguments, Utf16AndWtf8RoundTrip) {
    // One pair that must map to each other exactly, in both directions.
    struct Case {
        const char* name;
        std::u16string wide;
        std::string narrow;
    };
    const Case cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"game.hdi", "game.hdi"},
        {"two-byte letter", u"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
        {"Japanese", u"\u30B2\u30FC\u30E0/\u753B\u50CF.hdi",
         "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0/\xE7\x94\xBB\xE5\x83\x8F.hdi"},
        {"outside the BMP (surrogate pair)", units({'a', 0xD83C, 0xDFAE, 'b'}), "a\xF0\x9F\x8E\xAE" "b"},
        {"highest code point", units({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
        {"lone high surrogate", units({'x', 0xD800, 'y'}), "x\xED\xA0\x80y"},
        {"lone low surrogate", units({0xDC00}), "\xED\xB0\x80"},
        {"high surrogate at the end", units({'x', 0xDBFF}), "x\xED\xAF\xBF"},
        {"pair in the wrong order", units({0xDC00, 0xD800}), "\xED\xB0\x80\xED\xA0\x80"},
        {"two high surrogates then a low", units({0xD800, 0xD83C, 0xDFAE}), "\xED\xA0\x80\xF0\x9F\x8E\xAE"},
        {"NUL and the last BMP unit", units({0, 0xFFFF}), std::string("\0\xEF\xBF\xBF", 4)},
    };
    // Checking both directions on each pair shows the mapping is one-to-one on these inputs,
    // including the malformed UTF-16 ones.
    for (const Case& c : cases) {
        EXPECT_EQ(va::to_wtf8(c.wide), c.narrow) << c.name;
        EXPECT_EQ(va::from_wtf8(c.narrow), c.wide) << c.name;
    }
}

TEST(Arguments, EveryCodeUnitAndEveryCodePointRoundTrips) {
    // Covers all 65,536 single units, surrogates and NUL included; ASSERT stops at the first
    // failure instead of logging thousands.
    for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const std::u16string wide(1, static_cast<char16_t>(unit));
        ASSERT_EQ(va::from_wtf8(va::to_wtf8(wide)), wide) << unit;
    }
    // Splits each supplementary code point into its surrogate pair: for 0x1F3AE, 0xF3AE >> 10 =
    // 0x3C gives 0xD83C, and 0xF3AE & 0x3FF = 0x3AE gives 0xDFAE.
    for (std::uint32_t code = 0x10000; code <= 0x10FFFF; ++code) {
        const std::u16string wide = units({static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)),
                                           static_cast<std::uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))});
        const std::string narrow = va::to_wtf8(wide);
        // A real pair must become one four-byte sequence, not two three-byte surrogate forms.
        ASSERT_EQ(narrow.size(), 4u) << code;
        ASSERT_EQ(va::from_wtf8(narrow), wide) << code;
    }
}

// Text that is not WTF-8 never comes from the Windows reader; decoding it anyway gives one U+FFFD
// per byte that begins no well-formed sequence and carries on with the next byte.
TEST(Arguments, MalformedBytesBecomeReplacementCharacters) {
    // U+FFFD, the unit expected for each byte that starts no well-formed sequence.
    constexpr std::uint16_t r = 0xFFFD;
    struct Case {
        const char* name;
        std::string narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {"stray continuation byte", "a\x80z", units({'a', r, 'z'})},
        {"truncated at the end", "a\xE3\x82", units({'a', r, r})},
        {"sequence cut by an ASCII byte", "\xE3\x82z", units({r, r, 'z'})},
        {"overlong two-byte lead", "\xC0\xAF", units({r, r})},
        {"overlong three-byte form", "\xE0\x80\xAF", units({r, r, r})},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", units({r, r, r, r})},
        {"above U+10FFFF", "\xF4\x90\x80\x80", units({r, r, r, r})},
        {"byte that leads nothing", "\xF8\xFF", units({r, r})},
        {"surrogates as two three-byte forms", "\xED\xA0\xBC\xED\xBE\xAE", units({0xD83C, 0xDFAE})},
    };
    // Only this direction is checked: these byte strings have no WTF-8 form to compare against.
    for (const Case& c : cases) EXPECT_EQ(va::from_wtf8(c.narrow), c.wide) << c.name;
}

// On the POSIX hosts a path is the argument's bytes, whether they are UTF-8 or not.
TEST(Arguments, PosixPathsAreTheBytes) {
    // The third string is not valid UTF-8, so the path must keep its bytes without re-encoding
    // them.
    for (const std::string text : {"game.hdi", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0/\xE7\x94\xBB.hdi", "bad\xFF\xFE"}) {
        EXPECT_EQ(va::path_from(text).native(), text);
    }
}

// argv ends with a null entry, as the C convention requires; read takes only argc entries and
// skips argv[0].
TEST(Arguments, PosixArgumentsAreTheArgvBytesAfterTheProgramName) {
    std::string program = "vesk-rodu64", hdi = "--hdi", name = "\xE7\x94\xBB\xFF.hdi";
    char* argv[] = {program.data(), hdi.data(), name.data(), nullptr};
    EXPECT_EQ(va::read(3, argv), (std::vector<std::string>{"--hdi", "\xE7\x94\xBB\xFF.hdi"}));
    // With argc 1 only the program name is present, so the list is empty.
    EXPECT_TRUE(va::read(1, argv).empty());
}
