#include "data/pi_image.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace vesk::portable {

namespace {

constexpr const char* truncated = "truncated PI data";

// The decoding loops test their conditions inline and leave through here.
[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

std::uint8_t byte_at(const Bytes& file, std::uint64_t offset) {
    require(offset < file.size(), truncated);
    return file[offset];
}

std::uint16_t be16_at(const Bytes& file, std::uint64_t offset) {
    const std::uint8_t high = byte_at(file, offset);
    const std::uint8_t low = byte_at(file, offset + 1);
    return static_cast<std::uint16_t>((high << 8) | low);
}

constexpr unsigned no_position = 5;

// A prefix code's value and length, looked up by the code's first bits.
struct Code {
    std::uint8_t value, length;
};

// Colour codes by their first six bits: the index in the list and the code's length.
// 1x: 0..1; 00x: 2..3; 010xx: 4..7; 011xxx: 8..15.
constexpr std::array<Code, 64> colour_codes = [] {
    std::array<Code, 64> codes{};
    for (unsigned v = 0; v < 64; ++v) {
        if (v & 0x20) {
            codes[v] = {static_cast<std::uint8_t>((v >> 4) & 1), 2};
        } else if (!(v & 0x10)) {
            codes[v] = {static_cast<std::uint8_t>(2 + ((v >> 3) & 1)), 3};
        } else if (!(v & 0x08)) {
            codes[v] = {static_cast<std::uint8_t>(4 + ((v >> 1) & 3)), 5};
        } else {
            codes[v] = {static_cast<std::uint8_t>(8 + (v & 7)), 6};
        }
    }
    return codes;
}();

// Two colour codes in a row by their first twelve bits, which always hold both: the first
// code's index in bits 0..3, the second's in bits 4..7 and their total length in bits 8..11.
constexpr std::array<std::uint16_t, 4096> colour_pairs = [] {
    std::array<std::uint16_t, 4096> pairs{};
    for (unsigned v = 0; v < 4096; ++v) {
        const Code first = colour_codes[v >> 6];
        const Code second = colour_codes[(v << first.length >> 6) & 63];
        pairs[v] = static_cast<std::uint16_t>(first.value | second.value << 4 | (first.length + second.length) << 8);
    }
    return pairs;
}();

// Position codes by their first three bits: 00 -> 0, 01 -> 1, 10 -> 2, 110 -> 3, 111 -> 4.
constexpr std::array<Code, 8> position_codes{{{0, 2}, {0, 2}, {1, 2}, {1, 2}, {2, 2}, {2, 2}, {3, 3}, {4, 3}}};

// The bit reader while a picture is decoded. It lives in locals of `unpack`, where the compiler
// can keep it in registers: stores into the picture's bytes could otherwise alias it.
struct BitStream {
    const std::uint8_t* data;
    std::uint64_t size;
    std::uint64_t position;
    std::uint64_t window;
    std::int32_t count;

    // Brings the unread bits to at least 56, or to all the file still has.
    void refill() {
        if (size - position >= 8) {
            // Eight bytes at once; only the whole bytes that fit are counted, the rest are
            // loaded again by the next refill.
            const std::uint8_t* p = data + position;
            const std::uint64_t next = std::uint64_t{p[0]} << 56 | std::uint64_t{p[1]} << 48 |
                                       std::uint64_t{p[2]} << 40 | std::uint64_t{p[3]} << 32 |
                                       std::uint64_t{p[4]} << 24 | std::uint64_t{p[5]} << 16 |
                                       std::uint64_t{p[6]} << 8 | std::uint64_t{p[7]};
            window |= next >> count;
            position += static_cast<std::uint32_t>(63 - count) >> 3;
            count |= 56;
        } else {
            while (count <= 56 && position < size) {
                window |= std::uint64_t{data[position++]} << (56 - count);
                count += 8;
            }
        }
    }

    void skip(std::int32_t n) {
        window <<= n;
        count -= n;
    }

    // The next `n` bits (0..19) as an unsigned number, most significant first.
    std::uint32_t take(std::int32_t n) {
        if (count < n) {
            refill();
            if (count < n) [[unlikely]] fail(truncated);
        }
        const auto value = static_cast<std::uint32_t>((window >> 1) >> (63 - n));
        skip(n);
        return value;
    }

    unsigned bit() { return take(1); }

    // A prefix code of at most `longest` bits. Whatever lies past the unread bits cannot turn
    // a missing bit into a code: a code found within the unread bits is the one they begin.
    template <std::int32_t longest, std::size_t entries>
    unsigned code(const std::array<Code, entries>& table) {
        static_assert(entries == std::size_t{1} << longest);
        if (count < longest) refill();
        const Code found = table[window >> (64 - longest)];
        if (found.length > count) [[unlikely]] fail(truncated);
        skip(found.length);
        return found.value;
    }

    // The list indices of two colour codes in a row: the two pixels of a literal unit.
    void colour_pair(unsigned& first, unsigned& second) {
        if (count < 13) refill();  // the two codes and the bit that follows them
        if (count >= 12) [[likely]] {
            const unsigned pair = colour_pairs[window >> 52];
            first = pair & 15;
            second = (pair >> 4) & 15;
            skip(static_cast<std::int32_t>(pair >> 8));
        } else {
            first = code<6>(colour_codes);
            second = code<6>(colour_codes);
        }
    }

    // A run length: k bits of 1 up to a 0, then k bits v; the length is 2^k + v.
    std::uint32_t length() {
        if (count < 40) refill();
        std::int32_t ones = 0;
        if (count >= 40) {
            // The twenty ones that fail are within the unread bits, and so is a shorter code's 0.
            ones = std::countl_one(window);
            if (ones >= 20) [[unlikely]] fail("PI run length too large");
            skip(ones + 1);
        } else {
            // Close to the end of the file: bit by bit, so that a missing bit fails where it is.
            while (bit()) {
                if (++ones == 20) [[unlikely]] fail("PI run length too large");
            }
        }
        return (std::uint32_t{1} << ones) + take(ones);
    }
};

// Masks of the nibbles 0..i, for a move to the front from index i.
constexpr std::array<std::uint64_t, 16> through_index = [] {
    std::array<std::uint64_t, 16> masks{};
    for (unsigned i = 0; i < 16; ++i) masks[i] = ~std::uint64_t{0} >> (60 - 4 * i);
    return masks;
}();

using ColourLists = std::array<std::uint64_t, 16>;

// The colour at `index` in the list of `previous`, moved to the front of that list; the entries
// that stood before it move back by one place.
inline std::uint32_t take_colour(ColourLists& colours, std::uint32_t previous, unsigned index) {
    const std::uint64_t list = colours[previous];
    const auto colour = static_cast<std::uint32_t>(list >> (4 * index)) & 15;
    const std::uint64_t through = through_index[index];
    colours[previous] = (list & ~through) | ((list << 4) & through) | colour;
    return colour;
}

inline std::uint32_t read_colour(BitStream& bits, ColourLists& colours, std::uint32_t previous) {
    return take_colour(colours, previous, bits.code<6>(colour_codes));
}

}  // namespace

PiReader::PiReader(const Bytes& source, std::uint64_t position)
    : source_(source), position_(std::min<std::uint64_t>(position, source.size())) {
    for (unsigned previous = 0; previous < 16; ++previous) {
        std::uint64_t list = 0;
        for (unsigned i = 0; i < 16; ++i) list |= std::uint64_t{(previous - i) & 15} << (4 * i);
        colours_[previous] = list;
    }
}

Bytes PiReader::unpack(std::uint32_t width, std::uint32_t height) {
    BitStream bits{source_.data(), source_.size(), position_, window_, bits_left_};
    ColourLists colours = colours_;

    const std::uint64_t row = width / 2;
    const std::uint64_t total = (std::uint64_t{height} + 2) * row;
    const std::uint64_t first_unit = 2 * row;

    const std::uint32_t a = read_colour(bits, colours, 0);
    const std::uint32_t b = read_colour(bits, colours, a);
    Bytes work(total, static_cast<std::uint8_t>((a << 4) | b));
    std::uint8_t* const w = work.data();

    std::uint64_t current = first_unit;
    unsigned previous_position = no_position;
    while (current < total) {
        const unsigned position = bits.code<3>(position_codes);
        if (position == previous_position) {
            // Literal run: one or more units given colour by colour, each followed by a bit that
            // asks for one more. The unit that completes the picture ends it: encoders need not
            // write that unit's bit, so it is not read.
            std::uint32_t right = w[current - 1] & 15;
            do {
                unsigned first, second;
                bits.colour_pair(first, second);
                const std::uint32_t left = take_colour(colours, right, first);
                right = take_colour(colours, left, second);
                if (current >= total) [[unlikely]] fail("PI literal exceeds image");
                w[current++] = static_cast<std::uint8_t>((left << 4) | right);
            } while (current < total && bits.bit());
            previous_position = no_position;
            continue;
        }

        const std::uint64_t length = bits.length();
        if (length > total - current) [[unlikely]] fail("PI run exceeds image");
        const std::uint64_t end = current + length;
        switch (position) {
        case 0: {
            const std::uint8_t before = w[current - 1];
            if ((before >> 4) == (before & 15)) {
                std::memset(w + current, before, length);
            } else {
                for (std::uint64_t i = current; i < end; ++i) w[i] = w[i - 2];
            }
            break;
        }
        case 1:
        case 2: {
            const std::uint64_t distance = position * row;
            if (current < distance) [[unlikely]] fail("PI copy before image start");
            // Copies of at most `distance` bytes never overlap their source.
            for (std::uint64_t i = current; i < end;) {
                const std::uint64_t n = std::min(distance, end - i);
                std::memcpy(w + i, w + i - distance, n);
                i += n;
            }
            break;
        }
        default: {
            if (width < 3) [[unlikely]] fail("PI diagonal copy too narrow");
            // Position 3 reads the pixel pair starting at the right half of the unit above;
            // position 4 the pair starting at the right half of the unit above-left.
            const std::uint64_t distance = position == 3 ? row : row + 1;
            if (current < distance) [[unlikely]] fail("PI diagonal copy before image start");
            for (std::uint64_t i = current; i < end; ++i) {
                const std::uint64_t source = i - distance;
                w[i] = static_cast<std::uint8_t>((w[source] << 4) | (w[source + 1] >> 4));
            }
            break;
        }
        }
        current = end;
        previous_position = position;
    }

    position_ = bits.position;
    window_ = bits.window;
    bits_left_ = bits.count;
    colours_ = colours;
    return Bytes(work.begin() + static_cast<std::ptrdiff_t>(first_unit), work.end());
}

PiImage decode_pi(const Bytes& file) {
    require(!file.empty(), truncated);
    require(file[0] == 0x50, "PI magic missing");
    require(file.size() > 1, truncated);
    require(file[1] == 0x69, "PI magic missing");

    const auto comment_end = std::find(file.begin() + 2, file.end(), std::uint8_t{0x1A});
    require(comment_end != file.end(), truncated);
    const auto dummy_end = std::find(comment_end + 1, file.end(), std::uint8_t{0x00});
    require(dummy_end != file.end(), truncated);
    const std::uint64_t z = static_cast<std::uint64_t>(dummy_end - file.begin());

    const std::uint8_t mode = byte_at(file, z + 1);
    require(byte_at(file, z + 2) == 0, "unsupported PI planes");
    require(byte_at(file, z + 3) == 0, "unsupported PI planes");
    require(byte_at(file, z + 4) == 4, "unsupported PI planes");
    byte_at(file, z + 8);  // the saver tag must be present
    const std::uint16_t extension = be16_at(file, z + 9);
    const std::uint64_t after_extension = z + 11 + extension;
    if (extension > 0) byte_at(file, after_extension - 1);

    PiImage image;
    image.width = be16_at(file, after_extension);
    image.height = be16_at(file, after_extension + 2);
    require(image.height != 0 && image.width > 2 && image.width % 2 == 0 &&
                std::uint64_t{image.width} * (std::uint64_t{image.height} + 2) <= 0x1FFFC0,
            "unsupported PI dimensions");
    require((mode & 0x80) == 0, "PI image lacks an embedded palette");

    const std::uint64_t palette_offset = after_extension + 4;
    byte_at(file, palette_offset + 47);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(palette_offset), 48, image.palette.begin());

    PiReader reader(file, palette_offset + 48);
    image.pixels = reader.unpack(image.width, image.height);
    return image;
}

}  // namespace vesk::portable
