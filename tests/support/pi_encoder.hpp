#pragma once
// Writes PI pictures for tests and tools. `encode_pi` packs any picture with a greedy encoder that
// uses every position code, copy runs of any length and literal runs. `PiStream` writes a stream
// piece by piece (start colours, copies, literals, or raw codes and bits) so that a test can build
// exactly the stream an edge case needs; it follows the decoder's colour table and work area.

#include "app/main.hpp"
#include "data/pi_image.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

using vesk::portable::Bytes;
using vesk::portable::PiImage;

struct PiHeaderOptions {
    std::string comment = "VESK test";  // between the magic and the 0x1A
    Bytes dummy;                        // between the 0x1A and the 0x00
    std::uint8_t mode = 0;
    std::uint8_t aspect_x = 0;
    std::uint8_t aspect_y = 0;
    std::uint8_t planes = 4;
    std::array<std::uint8_t, 4> saver{'V', 'E', 'S', 'K'};
    Bytes extension;
};

// Everything up to and including the palette.
Bytes pi_header(std::uint16_t width, std::uint16_t height, const std::array<std::uint8_t, 48>& palette,
                const PiHeaderOptions& options = {});

class BitWriter {
public:
    void bit(unsigned value);
    void bits(std::uint32_t value, unsigned count);  // most significant first
    void ones(unsigned count);
    std::size_t size() const { return count_; }
    // The bits written, padded with zero bits to whole bytes.
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t count_ = 0;
};

struct PiEncodeStats {
    std::array<std::uint32_t, 5> copies{};  // copy runs per position code
    std::uint32_t literal_runs = 0;
    std::uint32_t literal_units = 0;
    std::uint32_t longest_copy = 0;
    bool ends_in_literal = false;  // the picture's last unit is given by a literal run
    std::uint64_t stream_bits = 0;  // the pixel stream's length, before padding to whole bytes
};

// What a literal run writes after its last unit: the stop bit 0, or nothing. The decoder reads
// no bit after the unit that completes the picture, so an encoder may leave it out there.
enum class PiLiteralEnd { stop_bit, none };

class PiStream {
public:
    static constexpr int kNone = -1;

    PiStream(std::uint32_t width, std::uint32_t height);

    // The two start colours; every unit of the work area becomes (a, b).
    void start(std::uint8_t a, std::uint8_t b);
    // A copy run: its position code and length code. Throws std::logic_error when the position
    // equals the previous one (that would be read as a literal) or the run leaves the image.
    void copy(unsigned position, std::uint32_t length);
    // A literal run of packed units, introduced by the previous position code. `end` chooses
    // what follows its last unit; `PiLiteralEnd::none` is allowed only when that unit completes
    // the picture (std::logic_error otherwise).
    void literal(const std::vector<std::uint8_t>& units, PiLiteralEnd end = PiLiteralEnd::stop_bit);

    // Raw pieces; they follow the colour table but not the work area.
    void position_code(unsigned position);
    void length_code(std::uint32_t length);
    void colour(std::uint8_t previous, std::uint8_t colour);
    BitWriter& bits() { return bits_; }

    const Bytes& bytes() const { return bits_.bytes(); }
    // The simulated work area (two extra rows, then the picture) and the next unit to write.
    const Bytes& work() const { return work_; }
    std::uint64_t current() const { return current_; }
    std::uint64_t total() const { return work_.size(); }
    // The picture rows of the work area.
    Bytes pixels() const;
    int previous_position() const { return previous_; }
    const PiEncodeStats& stats() const { return stats_; }

private:
    std::uint32_t row_;
    Bytes work_;
    std::uint64_t current_;
    int previous_ = kNone;
    BitWriter bits_;
    std::array<std::array<std::uint8_t, 16>, 16> colours_{};
    PiEncodeStats stats_;
};

// The whole PI file of the picture. The palette is written as given. `final_literal` is what a
// literal run that completes the picture writes after its last unit.
Bytes encode_pi(const PiImage& image, PiEncodeStats* stats = nullptr, const PiHeaderOptions& header = {},
                PiLiteralEnd final_literal = PiLiteralEnd::stop_bit);

enum class PictureStyle {
    noise,     // random pixels: mostly literal runs
    blocks,    // rectangles of one colour: long horizontal and vertical copies
    diagonal,  // stripes shifting by one pixel per row: diagonal copies
    mixed,     // all of the above in bands
};

// A deterministic picture of the given size with a random palette.
PiImage make_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed, PictureStyle style);

}  // namespace vesk::test
