#include "data/pi_image.hpp"

#include "support/pi_encoder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

std::array<std::uint8_t, 48> test_palette() {
    std::array<std::uint8_t, 48> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 5 + 3);
    return palette;
}

std::string decode_error(const vp::Bytes& file) {
    try {
        vp::decode_pi(file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(decoded)";
}

vp::Bytes with_stream(std::uint16_t width, std::uint16_t height, const vt::PiStream& stream,
                      const vt::PiHeaderOptions& header = {}) {
    vp::Bytes file = vt::pi_header(width, height, test_palette(), header);
    file.insert(file.end(), stream.bytes().begin(), stream.bytes().end());
    return file;
}

// A 4x1 picture of two units: 0x12 then 0x34.
vp::Bytes tiny_file(const vt::PiHeaderOptions& header = {}) {
    vt::PiStream s(4, 1);
    s.start(1, 2);
    s.copy(1, 1);
    s.literal({0x34});
    return with_stream(4, 1, s, header);
}

}  // namespace

TEST(PiDecode, RoundTripsEncodedPictures) {
    struct Case {
        std::uint32_t width, height;
        vt::PictureStyle style;
        std::uint32_t seed;
    };
    const Case cases[] = {
        {4, 1, vt::PictureStyle::noise, 1},      {6, 3, vt::PictureStyle::noise, 2},
        {10, 7, vt::PictureStyle::mixed, 3},     {32, 32, vt::PictureStyle::diagonal, 4},
        {32, 32, vt::PictureStyle::diagonal, 5}, {64, 20, vt::PictureStyle::blocks, 6},
        {640, 400, vt::PictureStyle::mixed, 7},  {640, 400, vt::PictureStyle::noise, 8},
        {640, 400, vt::PictureStyle::blocks, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " seed " + std::to_string(c.seed));
        const vp::PiImage picture = vt::make_picture(c.width, c.height, c.seed, c.style);
        const vp::PiImage decoded = vp::decode_pi(vt::encode_pi(picture));
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.palette, picture.palette);
        EXPECT_EQ(decoded.pixels, picture.pixels);
    }
}

TEST(PiEncoder, UsesEveryPositionCodeAndLiteralRuns) {
    vt::PiEncodeStats total;
    for (std::uint32_t seed = 11; seed < 15; ++seed) {
        vt::PiEncodeStats stats;
        vt::encode_pi(vt::make_picture(640, 400, seed, vt::PictureStyle::mixed), &stats);
        for (int p = 0; p < 5; ++p) total.copies[p] += stats.copies[p];
        total.literal_runs += stats.literal_runs;
        total.longest_copy = std::max(total.longest_copy, stats.longest_copy);
    }
    for (int p = 0; p < 5; ++p) EXPECT_GT(total.copies[p], 0u) << "position " << p;
    EXPECT_GT(total.literal_runs, 0u);
    EXPECT_GT(total.longest_copy, 1000u);
}

TEST(PiDecode, HeaderFailures) {
    struct Case {
        const char* what;
        vp::Bytes file;
        const char* message;
    };
    vt::PiHeaderOptions aspect;
    aspect.aspect_x = 1;
    aspect.aspect_y = 1;
    vt::PiHeaderOptions aspect_y;
    aspect_y.aspect_y = 1;
    vt::PiHeaderOptions planes;
    planes.planes = 8;
    vt::PiHeaderOptions no_palette;
    no_palette.mode = 0x80;
    vt::PiHeaderOptions long_extension;
    long_extension.extension = vp::Bytes(300, 0xAB);
    vp::Bytes short_extension = vt::pi_header(4, 1, test_palette(), long_extension);
    short_extension.resize(short_extension.size() - 48 - 4 - 290);

    const Case cases[] = {
        {"empty file", {}, "truncated PI data"},
        {"wrong first byte", {'Q'}, "PI magic missing"},
        {"one byte", {'P'}, "truncated PI data"},
        {"wrong second byte", {'P', 'I', 0x1A, 0}, "PI magic missing"},
        {"no 0x1A", {'P', 'i', 0, 0, 0}, "truncated PI data"},
        {"0x1A in the magic does not count", {0x1A, 'i'}, "PI magic missing"},
        {"no 0x00 after the 0x1A", {'P', 'i', 0, 0x1A, 1, 2}, "truncated PI data"},
        {"no mode byte", {'P', 'i', 0x1A, 0}, "truncated PI data"},
        {"aspect 1:1 with four planes", tiny_file(aspect), "unsupported PI planes"},
        {"aspect y only", tiny_file(aspect_y), "unsupported PI planes"},
        {"eight planes", tiny_file(planes), "unsupported PI planes"},
        {"aspect checked as it is read", {'P', 'i', 0x1A, 0, 0, 1}, "unsupported PI planes"},
        {"extension shorter than its length", short_extension, "truncated PI data"},
        {"no embedded palette", tiny_file(no_palette), "PI image lacks an embedded palette"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_error(c.file), c.message) << c.what;
    }
}

TEST(PiDecode, EveryProperPrefixOfAFileIsTruncated) {
    const vp::Bytes file = tiny_file();
    ASSERT_EQ(vp::decode_pi(file).pixels, (vp::Bytes{0x12, 0x34}));
    for (std::size_t length = 2; length < file.size(); ++length) {
        EXPECT_EQ(decode_error(vp::Bytes(file.begin(), file.begin() + length)), "truncated PI data")
            << "length " << length;
    }
}

TEST(PiDecode, EveryProperPrefixOfALongerStreamIsTruncated) {
    // Literal runs and copies whose last codes end at every distance from the end of the file.
    // Without the stop bit after the picture's last unit, every byte written holds a needed bit.
    for (const auto style : {vt::PictureStyle::noise, vt::PictureStyle::mixed}) {
        const vp::PiImage picture = vt::make_picture(24, 16, 21, style);
        const vp::Bytes file = vt::encode_pi(picture, nullptr, {}, vt::PiLiteralEnd::none);
        ASSERT_EQ(vp::decode_pi(file).pixels, picture.pixels);
        for (std::size_t length = 0; length < file.size(); ++length) {
            ASSERT_EQ(decode_error(vp::Bytes(file.begin(), file.begin() + length)), "truncated PI data")
                << "length " << length << " of " << file.size();
        }
    }
}

TEST(PiDecode, SkipsCommentDummyAndExtensionOfAnyLength) {
    struct Case {
        const char* what;
        std::string comment;
        vp::Bytes dummy;
        vp::Bytes extension;
    };
    const Case cases[] = {
        {"empty comment and dummy (Z = 3)", "", {}, {}},
        {"zeros inside the comment", std::string("a\0b\0", 4), {}, {}},
        {"0x1A bytes inside the dummy area", "c", {0x1A, 0x1A, 7}, {}},
        {"extension data", "", {}, vp::Bytes(300, 0)},
    };
    for (const auto& c : cases) {
        vt::PiHeaderOptions header;
        header.comment = c.comment;
        header.dummy = c.dummy;
        header.extension = c.extension;
        const vp::Bytes file = tiny_file(header);
        const vp::PiImage image = vp::decode_pi(file);
        EXPECT_EQ(image.width, 4u) << c.what;
        EXPECT_EQ(image.height, 1u) << c.what;
        EXPECT_EQ(image.palette, test_palette()) << c.what;
        EXPECT_EQ(image.pixels, (vp::Bytes{0x12, 0x34})) << c.what;
    }
    // The smallest header: "Pi", 0x1A, 0x00 at offset 3, then the mode byte.
    vt::PiHeaderOptions empty;
    empty.comment = "";
    const vp::Bytes file = tiny_file(empty);
    EXPECT_EQ(file[2], 0x1A);
    EXPECT_EQ(file[3], 0x00);
}

TEST(PiDecode, DimensionLimits) {
    struct Case {
        std::uint16_t width, height;
        std::uint8_t mode;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {4, 1, 0, nullptr},
        {640, 400, 0, nullptr},
        {64, 32765, 0, nullptr},  // width x (height + 2) = 2,097,088 exactly
        {64, 32766, 0, "unsupported PI dimensions"},
        {2, 1, 0, "unsupported PI dimensions"},
        {0, 1, 0, "unsupported PI dimensions"},
        {5, 1, 0, "unsupported PI dimensions"},
        {4, 0, 0, "unsupported PI dimensions"},
        {5, 1, 0x80, "unsupported PI dimensions"},  // the size is judged before the palette
        {4, 1, 0x81, "PI image lacks an embedded palette"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        vt::PiStream s(c.width, c.height);
        s.start(3, 3);
        if (s.total() > s.current()) {
            // Cover the picture with copies no longer than a length code allows.
            unsigned position = 1;
            while (s.current() < s.total()) {
                s.copy(position, static_cast<std::uint32_t>(std::min<std::uint64_t>(s.total() - s.current(), 1u << 19)));
                position = 3 - position;
            }
        }
        vt::PiHeaderOptions header;
        header.mode = c.mode;
        const vp::Bytes file = with_stream(c.width, c.height, s, header);
        if (c.message) {
            EXPECT_EQ(decode_error(file), c.message);
        } else {
            const vp::PiImage image = vp::decode_pi(file);
            EXPECT_EQ(image.pixels, vp::Bytes(std::size_t{c.width} / 2 * c.height, 0x33));
        }
    }
}

TEST(PiDecode, PositionCodesCopyFromTheirPlaces) {
    // Row 0 is (1,2)(3,4) in every case; row 1 shows the position code's source.
    struct Case {
        unsigned position;
        vp::Bytes row1;
    };
    const Case cases[] = {
        {0, {0x12, 0x34}},  // the two units before repeat alternately
        {1, {0x12, 0x34}},
        {2, {0x12, 0x12}},  // two rows up: the extra rows of start colours
        {3, {0x23, 0x42}},  // right of a row's last pixel is the next row's first
        {4, {0x21, 0x23}},  // left of a row's first pixel is the last pixel of the row before
    };
    for (const auto& c : cases) {
        vt::PiStream s(4, 2);
        s.start(1, 2);
        s.copy(1, 1);
        s.literal({0x34});
        s.copy(c.position, 2);
        const vp::PiImage image = vp::decode_pi(with_stream(4, 2, s));
        EXPECT_EQ(image.pixels, (vp::Bytes{0x12, 0x34, c.row1[0], c.row1[1]})) << "position " << c.position;
    }
}

TEST(PiDecode, VerticalCopiesLongerThanTheirDistanceRepeatTheRowsAbove) {
    // Rows 0 and 1 are given literally; the copies then run over several rows of their own output.
    const vp::Bytes row0{0x12, 0x34, 0x56, 0x78}, row1{0x9A, 0xBC, 0xDE, 0xF0};
    vp::Bytes expected_one_up, expected_two_up;
    for (int i = 0; i < 3; ++i) expected_one_up.insert(expected_one_up.end(), row0.begin(), row0.end());
    for (int i = 0; i < 3; ++i) {
        expected_two_up.insert(expected_two_up.end(), row0.begin(), row0.end());
        expected_two_up.insert(expected_two_up.end(), row1.begin(), row1.end());
    }

    vt::PiStream one_up(8, 3);
    one_up.start(1, 2);
    one_up.copy(2, 1);
    one_up.literal({0x34, 0x56, 0x78});
    one_up.copy(1, 8);
    EXPECT_EQ(vp::decode_pi(with_stream(8, 3, one_up)).pixels, expected_one_up);

    vt::PiStream two_up(8, 6);
    two_up.start(1, 2);
    two_up.copy(1, 1);
    two_up.literal({0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    two_up.copy(2, 16);
    EXPECT_EQ(vp::decode_pi(with_stream(8, 6, two_up)).pixels, expected_two_up);
}

TEST(PiDecode, PositionZeroOnEqualOrUnequalPairs) {
    struct Case {
        std::uint8_t a, b;
        std::uint8_t literal;  // 0: no literal before the run
        vp::Bytes pixels;
    };
    const Case cases[] = {
        {5, 5, 0, {0x55, 0x55, 0x55, 0x55}},  // on the first unit: (A, A)
        {5, 6, 0, {0x56, 0x56, 0x56, 0x56}},  // on the first unit: (A, B)
        {1, 2, 0x77, {0x12, 0x77, 0x77, 0x77}},  // after an equal pair: that pair
        {1, 2, 0x78, {0x12, 0x78, 0x12, 0x78}},  // after an unequal pair: the two units alternate
    };
    for (const auto& c : cases) {
        vt::PiStream s(8, 1);
        s.start(c.a, c.b);
        if (c.literal) {
            s.copy(1, 1);
            s.literal({c.literal});
            s.copy(0, 2);
        } else {
            s.copy(0, 4);
        }
        EXPECT_EQ(vp::decode_pi(with_stream(8, 1, s)).pixels, c.pixels);
    }
}

TEST(PiDecode, DecodesAHandWrittenBitStream) {
    // An 8x1 picture, bit by bit: A = 0 ("10" in the fresh list of 0), B = 15 ("11"), position 1
    // with length 1 ("01" "0"), position 1 again: a literal of two units. Its first left colour 13
    // is third in the list of 15 ("000") and moves to the front, so the second unit's left colour
    // 13 is then first ("10"). Finally position 2 with length 1 copies the extra row (0, 15).
    const std::string bits = std::string("10") + "11" + "01" + "0" + "01" +  // start, copy, literal code
                             "000" + "011110" + "1" +                        // (13, 15), more
                             "10" + "011111" + "0" +                         // (13, 14), end
                             "10" + "0";                                     // position 2, length 1
    vp::Bytes stream((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') stream[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    vp::Bytes file = vt::pi_header(8, 1, test_palette());
    file.insert(file.end(), stream.begin(), stream.end());
    EXPECT_EQ(vp::decode_pi(file).pixels, (vp::Bytes{0x0F, 0xDF, 0xDE, 0x0F}));

    // The encoder's stream writer produces the same bits.
    vt::PiStream s(8, 1);
    s.start(0, 15);
    s.copy(1, 1);
    s.literal({0xDF, 0xDE});
    s.copy(2, 1);
    EXPECT_EQ(s.bytes(), stream);
}

TEST(PiDecode, RepeatedCodesAlternateBetweenCopiesAndLiterals) {
    // Code 1, code 1 again (a literal), code 1 again (a copy: literals never follow literals).
    vt::PiStream s(8, 2);
    s.start(1, 2);
    s.copy(1, 1);
    s.literal({0x9A, 0xBC});
    s.copy(1, 1);
    s.copy(2, 4);
    const vp::PiImage image = vp::decode_pi(with_stream(8, 2, s));
    EXPECT_EQ(image.pixels, (vp::Bytes{0x12, 0x9A, 0xBC, 0x12, 0x12, 0x12, 0x12, 0x12}));
    // Decoding the same bytes twice gives the same picture: the colour table is per call.
    EXPECT_EQ(vp::decode_pi(with_stream(8, 2, s)), image);
}

TEST(PiDecode, StreamFailures) {
    auto nineteen_ones = [] {
        vt::PiStream s(4, 1);
        s.start(1, 2);
        s.position_code(1);
        s.bits().ones(19);
        s.bits().bit(0);
        s.bits().bits(0, 19);
        return s;
    };
    auto twenty_ones = [] {
        vt::PiStream s(4, 1);
        s.start(1, 2);
        s.position_code(1);
        s.bits().ones(20);
        s.bits().bits(0, 24);
        return s;
    };
    // The same codes as the last bits of the file, where fewer bits remain than a longest
    // length code takes.
    auto twenty_ones_at_the_end = [] {
        vt::PiStream s(4, 1);
        s.start(1, 2);
        s.position_code(1);
        s.bits().ones(20);
        return s;
    };
    auto nineteen_ones_at_the_end = [] {
        vt::PiStream s(4, 1);
        s.start(1, 2);
        s.position_code(1);
        s.bits().ones(19);
        return s;
    };
    auto run_too_long = [] {
        vt::PiStream s(4, 1);
        s.start(1, 2);
        s.position_code(2);
        s.length_code(3);
        return s;
    };
    auto stream_ends = [] {
        vt::PiStream s(8, 1);
        s.start(1, 2);
        s.copy(1, 2);  // two units of four, and then nothing
        return s;
    };
    struct Case {
        const char* what;
        vt::PiStream stream;
        const char* message;
    };
    const Case cases[] = {
        {"nineteen ones are read whole", nineteen_ones(), "PI run exceeds image"},
        {"twenty ones", twenty_ones(), "PI run length too large"},
        {"twenty ones ending the file", twenty_ones_at_the_end(), "PI run length too large"},
        {"nineteen ones ending the file", nineteen_ones_at_the_end(), "truncated PI data"},
        {"copy longer than the units left", run_too_long(), "PI run exceeds image"},
        {"stream ends early", stream_ends(), "truncated PI data"},
    };
    for (const auto& c : cases) {
        const std::uint16_t width = static_cast<std::uint16_t>(c.stream.work().size() / 3 * 2);
        EXPECT_EQ(decode_error(with_stream(width, 1, c.stream)), c.message) << c.what;
    }
}

TEST(PiDecode, LongestLengthCodeCopiesWhenTheImageHoldsIt) {
    // 64 x 32765 holds 1,048,480 units: one run whose length code has nineteen leading ones.
    vt::PiStream s(64, 32765);
    s.start(7, 9);
    s.copy(1, 1'048'480);
    ASSERT_EQ(s.current(), s.total()) << "the runs cover the picture";
    const vp::PiImage image = vp::decode_pi(with_stream(64, 32765, s));
    EXPECT_EQ(image.pixels, vp::Bytes(32 * 32765, 0x79));
}

TEST(PiDecode, RunEndingOnTheLastUnitIgnoresWhatFollows) {
    vt::PiStream s(4, 1);
    s.start(1, 2);
    s.copy(1, 1);
    s.literal({0x34});
    vp::Bytes file = with_stream(4, 1, s);
    const vp::PiImage plain = vp::decode_pi(file);
    file.insert(file.end(), {0xFF, 0xFF, 0xFF});
    EXPECT_EQ(vp::decode_pi(file), plain);

    vt::PiStream copy_end(4, 1);
    copy_end.start(1, 2);
    copy_end.copy(1, 2);
    vp::Bytes copied = with_stream(4, 1, copy_end);
    copied.push_back(0xFF);
    EXPECT_EQ(vp::decode_pi(copied).pixels, (vp::Bytes{0x12, 0x12}));
}

TEST(PiDecode, LiteralRunGivingTheLastUnitEndsThePictureWithoutItsStopBit) {
    // 4x1: start (0, 1), a copy of the unit above, then the last unit (13, 5) as a literal. Its
    // codes come to exactly 24 bits, so without a stop bit the file ends on the last bit of the
    // last colour code.
    auto stream = [](vt::PiLiteralEnd end) {
        vt::PiStream s(4, 1);
        s.start(0, 1);
        s.copy(1, 1);
        s.literal({0xD5}, end);
        return s;
    };
    vt::PiStream bare = stream(vt::PiLiteralEnd::none);
    ASSERT_EQ(bare.bits().size(), 24u);
    vt::PiStream stop = stream(vt::PiLiteralEnd::stop_bit);
    ASSERT_EQ(stop.bits().size(), 25u);
    // A 1 bit, as if another unit followed, then that unit's colour codes and more bytes: an
    // encoder's leftovers that the decoder must not read.
    vt::PiStream more = stream(vt::PiLiteralEnd::none);
    more.bits().bit(1);
    more.colour(5, 6);
    more.colour(6, 7);
    more.bits().bit(0);
    // A 1 bit and then the end of the file, or part of a colour code.
    vt::PiStream one = stream(vt::PiLiteralEnd::none);
    one.bits().bit(1);
    vt::PiStream partial = stream(vt::PiLiteralEnd::none);
    partial.bits().bit(1);
    partial.bits().bits(0b01100, 5);

    struct Case {
        const char* what;
        vp::Bytes file;
    };
    const vp::Bytes header = vt::pi_header(4, 1, test_palette());
    vp::Bytes with_more = with_stream(4, 1, more);
    with_more.insert(with_more.end(), {0xFF, 0x00, 0xFF});
    const Case cases[] = {
        {"file ends on the last colour-code bit", with_stream(4, 1, bare)},
        {"followed by a 0 bit", with_stream(4, 1, stop)},
        {"followed by a 1 bit and more bytes", with_more},
        {"followed by a 1 bit", with_stream(4, 1, one)},
        {"followed by a 1 bit and part of a colour code", with_stream(4, 1, partial)},
    };
    ASSERT_EQ(cases[0].file.size(), header.size() + 3);
    for (const auto& c : cases) {
        ASSERT_EQ(decode_error(c.file), "(decoded)") << c.what;
        const vp::PiImage image = vp::decode_pi(c.file);
        EXPECT_EQ(image.pixels, (vp::Bytes{0x01, 0xD5})) << c.what;
        EXPECT_EQ(image.palette, test_palette()) << c.what;
    }

    // A longer literal run that fills the rest of a bigger picture, then a 1 bit and 0xFF bytes.
    vt::PiStream run(8, 2);
    run.start(3, 3);
    run.copy(0, 3);
    run.literal({0x47, 0x12, 0xEF, 0x90, 0x5A}, vt::PiLiteralEnd::none);
    run.bits().ones(9);
    vp::Bytes file = with_stream(8, 2, run);
    file.insert(file.end(), 4, 0xFF);
    EXPECT_EQ(vp::decode_pi(file).pixels, (vp::Bytes{0x33, 0x33, 0x33, 0x47, 0x12, 0xEF, 0x90, 0x5A}));
}

TEST(PiDecode, RandomPicturesDecodeWithOrWithoutTheLastStopBit) {
    // Encoders differ in what they write after a literal run that completes the picture: the
    // stop bit, nothing, or leftover bits. Every one of these files gives the picture.
    std::mt19937 random(16);
    int ending_in_literal = 0;
    for (int n = 0; n < 400; ++n) {
        const std::uint32_t width = 4 + 2 * (random() % 20);
        const std::uint32_t height = 1 + random() % 12;
        const auto style = n % 2 ? vt::PictureStyle::noise : vt::PictureStyle::mixed;
        const vp::PiImage picture = vt::make_picture(width, height, static_cast<std::uint32_t>(n), style);
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " seed " + std::to_string(n));
        vt::PiEncodeStats stats;
        const vp::Bytes with_stop = vt::encode_pi(picture);
        vp::Bytes without = vt::encode_pi(picture, &stats, {}, vt::PiLiteralEnd::none);
        ending_in_literal += stats.ends_in_literal;
        ASSERT_EQ(vp::decode_pi(with_stop).pixels, picture.pixels);
        ASSERT_EQ(vp::decode_pi(without).pixels, picture.pixels);
        // The padding of the last byte and what follows it set to ones.
        if (stats.stream_bits % 8 != 0) without.back() |= static_cast<std::uint8_t>(0xFF >> (stats.stream_bits % 8));
        without.insert(without.end(), {0xFF, 0xFF});
        ASSERT_EQ(vp::decode_pi(without).pixels, picture.pixels);
    }
    EXPECT_GT(ending_in_literal, 100);
}

TEST(PiReader, DiagonalCopyGuardsANarrowWidth) {
    vt::PiStream s(4, 1);
    s.start(1, 2);
    s.position_code(3);
    s.length_code(1);
    vp::PiReader reader(s.bytes(), 0);
    try {
        reader.unpack(2, 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PI diagonal copy too narrow");
    }
}
