#include "data/pi_image.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vesk::portable {

namespace {

constexpr const char* truncated = "truncated PI data";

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

}  // namespace

PiReader::PiReader(const Bytes& source, std::uint64_t position) : position_(position), source_(source) {
    for (unsigned previous = 0; previous < 16; ++previous) {
        std::uint64_t list = 0;
        for (unsigned i = 0; i < 16; ++i) list |= std::uint64_t{(previous - i) & 15} << (4 * i);
        colours_[previous] = list;
    }
}

void PiReader::refill() {
    while (bits_left_ <= 56 && position_ < source_.size()) {
        window_ |= std::uint64_t{source_[position_++]} << (56 - bits_left_);
        bits_left_ += 8;
    }
}

unsigned PiReader::read_bit() {
    if (bits_left_ == 0) {
        refill();
        require(bits_left_ > 0, truncated);
    }
    const auto bit = static_cast<unsigned>(window_ >> 63);
    window_ <<= 1;
    --bits_left_;
    return bit;
}

unsigned PiReader::read_bits(unsigned count) {
    if (count == 0) return 0;
    if (bits_left_ < static_cast<std::int32_t>(count)) {
        refill();
        require(bits_left_ >= static_cast<std::int32_t>(count), truncated);
    }
    const auto value = static_cast<unsigned>(window_ >> (64 - count));
    window_ <<= count;
    bits_left_ -= static_cast<std::int32_t>(count);
    return value;
}

namespace {

// Colour codes by their first six bits: the index in the list and the code's length.
// 1x: 0..1; 00x: 2..3; 010xx: 4..7; 011xxx: 8..15.
struct ColourCode {
    std::uint8_t index, length;
};
constexpr std::array<ColourCode, 64> colour_codes = [] {
    std::array<ColourCode, 64> codes{};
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

}  // namespace

std::uint8_t PiReader::read_colour(std::uint8_t previous) {
    unsigned index;
    if (bits_left_ < 6) refill();
    if (bits_left_ >= 6) {
        const ColourCode code = colour_codes[window_ >> 58];
        index = code.index;
        window_ <<= code.length;
        bits_left_ -= code.length;
    } else if (read_bit()) {
        index = read_bit();
    } else if (!read_bit()) {
        index = 2 + read_bit();
    } else if (!read_bit()) {
        index = 4 + read_bits(2);
    } else {
        index = 8 + read_bits(3);
    }
    // Move to front: the entries before the chosen one move back by one place.
    std::uint64_t& list = colours_[previous];
    const std::uint64_t before = (std::uint64_t{1} << (4 * index)) - 1;
    const std::uint64_t through = (before << 4) | 15;
    const std::uint64_t colour = (list >> (4 * index)) & 15;
    list = (list & ~through) | ((list & before) << 4) | colour;
    return static_cast<std::uint8_t>(colour);
}

unsigned PiReader::read_position() {
    const unsigned first = read_bit();
    const unsigned second = read_bit();
    if (first == 0) return second;         // 00 -> 0, 01 -> 1
    if (second == 0) return 2;             // 10 -> 2
    return 3 + read_bit();                 // 110 -> 3, 111 -> 4
}

std::uint32_t PiReader::read_length() {
    if (bits_left_ < 40) refill();
    unsigned ones = 0;
    if (bits_left_ >= 40) {
        ones = static_cast<unsigned>(std::countl_one(window_));
        require(ones < 20, "PI run length too large");
        window_ <<= ones + 1;
        bits_left_ -= static_cast<std::int32_t>(ones + 1);
    } else {
        while (read_bit()) {
            ++ones;
            require(ones < 20, "PI run length too large");
        }
    }
    return (std::uint32_t{1} << ones) + read_bits(ones);
}

Bytes PiReader::unpack(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t row = width / 2;
    const std::uint64_t total = (std::uint64_t{height} + 2) * row;
    const std::uint64_t first_unit = 2 * row;

    const std::uint8_t a = read_colour(0);
    const std::uint8_t b = read_colour(a);
    Bytes work(total, static_cast<std::uint8_t>((a << 4) | b));
    std::uint8_t* const w = work.data();

    std::uint64_t current = first_unit;
    unsigned previous_position = no_position;
    while (current < total) {
        const unsigned position = read_position();
        if (position == previous_position) {
            // Literal run: one or more units given colour by colour.
            do {
                const std::uint8_t left = read_colour(current > 0 ? w[current - 1] & 15 : b);
                const std::uint8_t right = read_colour(left);
                require(current < total, "PI literal exceeds image");
                w[current++] = static_cast<std::uint8_t>((left << 4) | right);
            } while (read_bit());
            previous_position = no_position;
            continue;
        }

        const std::uint64_t length = read_length();
        require(length <= total - current, "PI run exceeds image");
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
            require(current >= distance, "PI copy before image start");
            if (distance >= length) {
                std::memcpy(w + current, w + current - distance, length);
            } else {
                for (std::uint64_t i = current; i < end; ++i) w[i] = w[i - distance];
            }
            break;
        }
        default: {
            require(width >= 3, "PI diagonal copy too narrow");
            // Position 3 reads the pixel pair starting at the right half of the unit above;
            // position 4 the pair starting at the right half of the unit above-left.
            const std::uint64_t distance = position == 3 ? row : row + 1;
            require(current >= distance, "PI diagonal copy before image start");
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
