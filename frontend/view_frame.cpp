/*
 * Builds blank frames, picks the 16-colour table a drawing call uses, and reads palette indices
 * back from the index page, either directly or as callbacks that capture the frame by reference.
 */
#include "frontend/view_frame.hpp"

#include <stdexcept>

namespace vesk::portable {

Frame blank_frame(std::uint32_t width, std::uint32_t height, bool with_indices) {
    // The product is taken in 64 bits, so two 32-bit sizes cannot wrap before the narrowing to
    // size_t.
    const std::size_t size = static_cast<std::size_t>(std::uint64_t{width} * height);
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(size, 0xFF000000u);
    if (with_indices) frame.indices.assign(size, 0);
    return frame;
}

void fail_view(const char* message) { throw std::runtime_error(message); }

std::array<std::uint32_t, 16> frame_colors(const Frame& frame, const PiImage& image) {
    if (frame.colors) return *frame.colors;
    std::array<std::uint32_t, 16> table{};
    for (unsigned i = 0; i < 16; ++i) table[i] = palette_color(image, i);
    return table;
}

std::uint8_t read_index(const Frame& frame, int x, int y) {
    // Negative coordinates are rejected before the unsigned casts, so they cannot wrap into values
    // that pass the width test.
    if (x < 0 || y < 0 || static_cast<unsigned>(x) >= frame.width || static_cast<unsigned>(y) >= frame.height)
        return 0;
    const std::uint64_t at = std::uint64_t(unsigned(y)) * frame.width + unsigned(x);
    return at < frame.indices.size() ? frame.indices[at] : 0;
}

std::uint8_t read_index_fixed(const Frame& frame, unsigned x, unsigned y) {
    // Only x is bounded here; the size test below catches y. For example, x = 5 and y = 400 on a
    // 640x400 page gives 256005, which is past 256000 entries, so the result is 0.
    if (x >= 640) return 0;
    const std::uint64_t at = std::uint64_t{y} * 640 + x;
    return at < frame.indices.size() ? frame.indices[at] : 0;
}

IndexReader plain_reader(const Frame& frame) {
    return [&frame](int x, int y) { return read_index(frame, x, y); };
}

FixedIndexReader fixed_reader(const Frame& frame) {
    return [&frame](unsigned x, unsigned y) { return read_index_fixed(frame, x, y); };
}

}  // namespace vesk::portable
