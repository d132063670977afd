/*
 * Writes PI pictures for tests: a header with big-endian sizes, then a bit stream rebuilding 4-bit
 * pixels held two to a byte (a unit) over a work area with two preset rows above the picture.
 * PiStream keeps that work area and the move-to-front colour lists in step with each code it
 * emits, so its area always shows what the emitted codes reproduce. encode_pi drives it greedily,
 * taking the longest copy among five positions, falling back to literal runs, then checks the
 * rebuilt area against the picture. make_picture makes seeded pictures in four styles to feed it.
 */
#include "support/pi_encoder.hpp"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace vesk::test {

// Field order: the Pi mark, comment, 0x1A, dummy bytes, a 0, mode, the two aspect bytes, planes,
// saver bytes, the extension length as a big-endian 16-bit count and the extension, then width and
// height big-endian and the 48 palette bytes.
Bytes pi_header(std::uint16_t width, std::uint16_t height, const std::array<std::uint8_t, 48>& palette,
                const PiHeaderOptions& o) {
    Bytes out;
    auto put = [&out](std::uint8_t byte) { out.push_back(byte); };
    auto put_all = [&put](const auto& bytes) {
        for (const auto byte : bytes) put(static_cast<std::uint8_t>(byte));
    };
    put('P');
    put('i');
    put_all(o.comment);
    put(0x1A);
    put_all(o.dummy);
    put(0x00);
    put(o.mode);
    put(o.aspect_x);
    put(o.aspect_y);
    put(o.planes);
    put_all(o.saver);
    put(static_cast<std::uint8_t>(o.extension.size() >> 8));
    put(static_cast<std::uint8_t>(o.extension.size()));
    put_all(o.extension);
    put(static_cast<std::uint8_t>(width >> 8));
    put(static_cast<std::uint8_t>(width));
    put(static_cast<std::uint8_t>(height >> 8));
    put(static_cast<std::uint8_t>(height));
    put_all(palette);
    return out;
}

// Bits fill each byte from its most significant end; a zero byte is opened at every eighth bit, so
// the last byte ends zero-padded.
void BitWriter::bit(unsigned value) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (value) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (count_ % 8));
    ++count_;
}

// Writes the low count bits of value, most significant first; bits(0b101, 3) writes 1, 0, 1.
void BitWriter::bits(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i > 0; --i) bit((value >> (i - 1)) & 1);
}

void BitWriter::ones(unsigned count) {
    for (unsigned i = 0; i < count; ++i) bit(1);
}

// row_ counts units per row; the area holds height + 2 rows and writing starts after the first
// two, the preset rows copies may read. Each colour list begins with its own index and counts down
// mod 16, so the list for 3 is 3, 2, 1, 0, 15 and on.
PiStream::PiStream(std::uint32_t width, std::uint32_t height)
    : row_(width / 2), work_((std::uint64_t{height} + 2) * (width / 2), 0), current_(2 * std::uint64_t{width / 2}) {
    for (unsigned previous = 0; previous < 16; ++previous) {
        for (unsigned i = 0; i < 16; ++i) colours_[previous][i] = static_cast<std::uint8_t>((previous - i) & 15);
    }
}

// Codes the colour by its place in the previous colour's list: places 0 and 1 as 1x, 2 and 3 as
// 00x, 4 to 7 as 010xx, 8 to 15 as 011xxx. Example: with the initial list for 5, colour 5 is place
// 0 and writes 10, colour 0 is place 5 and writes 01001.
void PiStream::colour(std::uint8_t previous, std::uint8_t colour) {
    auto& list = colours_.at(previous);
    const auto found = std::find(list.begin(), list.end(), colour);
    if (found == list.end()) throw std::logic_error("PI colour outside 0..15");
    const unsigned index = static_cast<unsigned>(found - list.begin());
    if (index < 2) {
        bits_.bits(0b10 | index, 2);
    } else if (index < 4) {
        bits_.bits(index - 2, 3);  // 00x
    } else if (index < 8) {
        bits_.bits(0b01000 | (index - 4), 5);  // 010xx
    } else {
        bits_.bits(0b011000 | (index - 8), 6);  // 011xxx
    }
    // Moves the colour to the front, pushing those ahead of it back one place, so repeating it
    // next time costs two bits.
    std::rotate(list.begin(), found, found + 1);
}

void PiStream::position_code(unsigned position) {
    // Positions 0 to 2 take two bits, 3 and 4 take three.
    static constexpr std::uint32_t codes[5][2] = {{0b00, 2}, {0b01, 2}, {0b10, 2}, {0b110, 3}, {0b111, 3}};
    if (position > 4) throw std::logic_error("PI position code outside 0..4");
    bits_.bits(codes[position][0], codes[position][1]);
}

// Writes k ones for k = floor(log2 length), a 0, then the low k bits. Example: 5 has k = 2 and
// writes 110 then 01; 1 writes just 0.
void PiStream::length_code(std::uint32_t length) {
    if (length == 0 || length >= (1u << 20)) throw std::logic_error("PI length outside 1..2^20-1");
    unsigned k = 0;
    while ((length >> (k + 1)) != 0) ++k;
    bits_.ones(k);
    bits_.bit(0);
    bits_.bits(length - (1u << k), k);
}

// Codes the first colour against list 0 and the second against the first, then fills the whole
// area with their unit, which is what the preset rows hold.
void PiStream::start(std::uint8_t a, std::uint8_t b) {
    colour(0, a);
    colour(a, b);
    std::fill(work_.begin(), work_.end(), static_cast<std::uint8_t>((a << 4) | b));
}

void PiStream::copy(unsigned position, std::uint32_t length) {
    // A copy may not reuse the position of the step just before it, since sending that code again
    // starts a literal run.
    if (static_cast<int>(position) == previous_) throw std::logic_error("a repeated position code starts a literal");
    if (length > work_.size() - current_) throw std::logic_error("PI copy leaves the image");
    position_code(position);
    length_code(length);
    std::uint8_t* w = work_.data();
    const std::uint64_t end = current_ + length;
    // The unit before the copy is read once, so for position 0 the choice between repeating it
    // (when its two pixels match) and copying two units back holds for the whole run.
    const std::uint8_t before = w[current_ - 1];
    // Positions 1 and 2 copy from one and two rows up, 3 takes the pixels one row up and one pixel
    // right, 4 one row up and one pixel left; going unit by unit lets an overlapping source read
    // units this copy already wrote.
    for (std::uint64_t i = current_; i < end; ++i) {
        switch (position) {
        case 0: w[i] = (before >> 4) == (before & 15) ? before : w[i - 2]; break;
        case 1: w[i] = w[i - row_]; break;
        case 2: w[i] = w[i - 2 * row_]; break;
        case 3: w[i] = static_cast<std::uint8_t>((w[i - row_] << 4) | (w[i - row_ + 1] >> 4)); break;
        default: w[i] = static_cast<std::uint8_t>((w[i - row_ - 1] << 4) | (w[i - row_] >> 4)); break;
        }
    }
    current_ = end;
    previous_ = static_cast<int>(position);
    ++stats_.copies[position];
    stats_.longest_copy = std::max(stats_.longest_copy, length);
}

void PiStream::literal(const std::vector<std::uint8_t>& units, PiLiteralEnd end) {
    // A literal is signalled by repeating the last copy's position code, so it needs a copy right
    // before it.
    if (previous_ == kNone) throw std::logic_error("a literal run needs a previous position code");
    if (units.empty() || units.size() > work_.size() - current_) throw std::logic_error("PI literal leaves the image");
    if (end == PiLiteralEnd::none && units.size() != work_.size() - current_) {
        throw std::logic_error("only the literal that completes the picture may omit its stop bit");
    }
    position_code(static_cast<unsigned>(previous_));
    for (std::size_t n = 0; n < units.size(); ++n) {
        const std::uint8_t left = units[n] >> 4;
        // The left pixel is coded against the right pixel of the unit before it, and the right
        // pixel against the left, chaining through the lists.
        colour(work_[current_ - 1] & 15, left);
        colour(left, units[n] & 15);
        work_[current_++] = units[n];
        // Between units a 1 bit means another unit follows; the last unit gets a 0 stop bit unless
        // end is none.
        if (n + 1 < units.size()) {
            bits_.bit(1);
        } else if (end == PiLiteralEnd::stop_bit) {
            bits_.bit(0);
        }
    }
    // Clearing the position lets the next copy use any of the five.
    previous_ = kNone;
    ++stats_.literal_runs;
    stats_.literal_units += static_cast<std::uint32_t>(units.size());
    stats_.ends_in_literal = current_ == work_.size();
}

Bytes PiStream::pixels() const {
    // Drops the two preset rows, leaving only the picture's units.
    return Bytes(work_.begin() + static_cast<std::ptrdiff_t>(2 * std::uint64_t{row_}), work_.end());
}

namespace {

// How many units from `at` the position code reproduces, given the final work area.
std::uint64_t match_length(const Bytes& f, std::uint64_t row, std::uint64_t at, unsigned position) {
    // Mirrors PiStream::copy on the finished area, including the fixed position 0 choice, and caps
    // the length at the largest the length code allows.
    const std::uint8_t before = f[at - 1];
    const bool pair = (before >> 4) == (before & 15);
    std::uint64_t i = at;
    for (; i < f.size(); ++i) {
        std::uint8_t source;
        switch (position) {
        case 0: source = pair ? before : f[i - 2]; break;
        case 1: source = f[i - row]; break;
        case 2: source = f[i - 2 * row]; break;
        case 3: source = static_cast<std::uint8_t>((f[i - row] << 4) | (f[i - row + 1] >> 4)); break;
        default: source = static_cast<std::uint8_t>((f[i - row - 1] << 4) | (f[i - row] >> 4)); break;
        }
        if (source != f[i]) break;
    }
    return std::min<std::uint64_t>(i - at, (1u << 20) - 1);
}

}  // namespace

Bytes encode_pi(const PiImage& image, PiEncodeStats* stats, const PiHeaderOptions& header,
                PiLiteralEnd final_literal) {
    const std::uint64_t row = image.width / 2;
    // Rows must be whole units, so the width is even, and exactly width / 2 units per row must be
    // given.
    if (image.width < 4 || image.width % 2 != 0 || image.height == 0 || image.pixels.size() != row * image.height) {
        throw std::invalid_argument("picture cannot be written as PI");
    }
    // The start colours are the first unit's, so the first copy always reproduces it.
    const std::uint8_t first = image.pixels[0];
    // f is the work area as it must end: two preset rows of the first unit, then the picture.
    Bytes f(2 * row, first);
    f.insert(f.end(), image.pixels.begin(), image.pixels.end());

    PiStream stream(image.width, image.height);
    stream.start(first >> 4, first & 15);
    // Only a strictly longer match replaces the best, so ties go to the lowest position.
    auto best_copy = [&](std::uint64_t at, int excluded, unsigned& position) {
        std::uint64_t best = 0;
        for (unsigned p = 0; p < 5; ++p) {
            if (static_cast<int>(p) == excluded) continue;
            const std::uint64_t length = match_length(f, row, at, p);
            if (length > best) {
                best = length;
                position = p;
            }
        }
        return best;
    };
    while (stream.current() < f.size()) {
        unsigned position = 0;
        const std::uint64_t length = best_copy(stream.current(), stream.previous_position(), position);
        // Example: a one-colour picture becomes a single position 0 copy, since every position
        // matches to the end and the tie goes to 0.
        if (length > 0) {
            stream.copy(position, static_cast<std::uint32_t>(length));
            continue;
        }
        // Nothing can be copied: give units literally until some copy fits again.
        std::vector<std::uint8_t> units;
        // Units are added while no position, the last one included, can copy from the next unit;
        // the run stops where a copy can start or at the picture's end.
        std::uint64_t at = stream.current();
        do {
            units.push_back(f[at++]);
        } while (at < f.size() && best_copy(at, PiStream::kNone, position) == 0);
        // Only a literal reaching the end takes final_literal; every other one needs its stop bit.
        stream.literal(units, at == f.size() ? final_literal : PiLiteralEnd::stop_bit);
    }
    // Checks that the stream's own rebuilt area matches the target, catching any drift between
    // copy and match_length.
    if (stream.work() != f) throw std::logic_error("PI encoder lost step with its picture");
    if (stats) {
        *stats = stream.stats();
        stats->stream_bits = stream.bits().size();
    }

    Bytes file = pi_header(static_cast<std::uint16_t>(image.width), static_cast<std::uint16_t>(image.height),
                           image.palette, header);
    file.insert(file.end(), stream.bytes().begin(), stream.bytes().end());
    return file;
}

// A given seed, size and style always yield the same picture, as std::mt19937 output is fully
// specified. Each of the 48 palette bytes is a random level 0 to 15 in the high nibble.
PiImage make_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed, PictureStyle style) {
    std::mt19937 engine(seed);
    auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
    PiImage image;
    image.width = width;
    image.height = height;
    for (auto& level : image.palette) level = static_cast<std::uint8_t>((random() & 15) << 4);
    std::vector<std::uint8_t> pixels(std::size_t{width} * height);
    auto at = [&](std::uint32_t x, std::uint32_t y) -> std::uint8_t& { return pixels[std::size_t{y} * width + x]; };

    auto noise = [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = 0; x < width; ++x) at(x, y) = static_cast<std::uint8_t>(random() & 15);
    };
    // Fills the band with one colour, then paints 12 random rectangles clipped to the band and the
    // width.
    auto blocks = [&](std::uint32_t y0, std::uint32_t y1) {
        const std::uint8_t base = static_cast<std::uint8_t>(random() & 15);
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = 0; x < width; ++x) at(x, y) = base;
        for (int n = 0; n < 12; ++n) {
            const std::uint32_t x0 = random() % width, x1 = std::min(width, x0 + 1 + random() % (width / 2 + 1));
            const std::uint32_t ya = y0 + random() % (y1 - y0), yb = std::min(y1, ya + 1 + random() % (y1 - y0));
            const std::uint8_t c = static_cast<std::uint8_t>(random() & 15);
            for (std::uint32_t y = ya; y < yb; ++y)
                for (std::uint32_t x = x0; x < x1; ++x) at(x, y) = c;
        }
    };
    auto diagonal = [&](std::uint32_t y0, std::uint32_t y1, bool rising) {
        const std::uint32_t band = 1 + random() % 5;
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                // The colour steps every band pixels along a diagonal and repeats after 16 steps;
                // the falling form adds 4 × height so the unsigned value never wraps for y below
                // height.
                const std::uint32_t d = rising ? x + y : x + 4 * height - y;
                at(x, y) = static_cast<std::uint8_t>((d / band) % 16);
            }
    };
    switch (style) {
    case PictureStyle::noise: noise(0, height); break;
    case PictureStyle::blocks: blocks(0, height); break;
    case PictureStyle::diagonal: diagonal(0, height, (seed & 1) != 0); break;
    case PictureStyle::mixed: {
        std::uint32_t y = 0;
        int band = 0;
        while (y < height) {
            // Stripes are 1 to max(1, height / 3) rows tall and cycle blocks, rising diagonal,
            // noise, falling diagonal; for height 9 each stripe is 1 to 3 rows.
            const std::uint32_t end = std::min(height, y + 1 + random() % std::max<std::uint32_t>(1, height / 3));
            switch (band++ % 4) {
            case 0: blocks(y, end); break;
            case 1: diagonal(y, end, true); break;
            case 2: noise(y, end); break;
            default: diagonal(y, end, false); break;
            }
            y = end;
        }
        break;
    }
    }
    // Packs pixel pairs into units, the left pixel in the high nibble.
    image.pixels.resize(pixels.size() / 2);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<std::uint8_t>((pixels[2 * i] << 4) | pixels[2 * i + 1]);
    }
    return image;
}

}  // namespace vesk::test
