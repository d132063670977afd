#pragma once
// The stage title (number line, stage name, stage music) when a stage begins and the boss music
// title when a stage boss enters. The text goes into the text plane while a band of 32x32
// dissolve tiles behind it, drawn into the graphics plane, dissolves in and later out.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "app/main.hpp"
#include "main/stage_transition.hpp"
#include "pc98/registration_render.hpp"

namespace vesk::portable::titles {

struct Snapshot {
    std::uint8_t stage_frame = 0;
    std::uint8_t boss_frame = 0;
    std::uint8_t dissolve = 0;  // tile glyph: 16..23 coming in, 0..15 going
    std::uint8_t stage_title = 0;
    std::uint8_t music_title = 0;
    std::int16_t stage_title_length = 0;
    std::int16_t stage_music_length = 0;
    std::int16_t boss_music_length = 0;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct Draw {
    std::uint16_t x = 0;  // pixel column 0..639
    std::uint16_t y = 0;  // pixel row 0..399
    std::uint8_t glyph = 0;
    std::uint8_t colour = 0;

    friend bool operator==(const Draw&, const Draw&) = default;
};

using PixelWriter = std::function<void(unsigned x, unsigned y, std::uint8_t colour)>;

// The 24 dissolve glyphs: 0..15 from TXT.BB (going), 16..23 from the first half of TXT2.BB
// (coming in); 32 rows of 4 bytes each, most significant bit leftmost.
class Graphics {
public:
    Graphics(const Bytes& txt_bb, const Bytes& txt2_bb);

    // Every set pixel of the tiles, rows moved up by the display line modulo 400.
    void raster(const std::vector<Draw>& draws, unsigned display_line, const PixelWriter& writer) const;

    const Bytes& glyphs() const { return glyphs_; }

private:
    Bytes glyphs_;  // 24 x 128 bytes
};

inline constexpr std::size_t kStageNameRows = 8;
inline constexpr std::size_t kBgmNameRows = 17;

// Table rows; std::out_of_range "stage title ID" / "BGM title ID" beyond the tables.
std::string_view stage_name(unsigned index);
std::string_view bgm_name(unsigned index);

// Chooses the boss music row and switches the overlay mode to the boss title.
void request_boss(Snapshot& snapshot, transition::Callback& mode, std::uint8_t stage, std::uint8_t playchar);

// One frame of the title that the mode selects (3 stage, 4 boss); the frame's tiles.
std::vector<Draw> update(Snapshot& snapshot, transition::Callback& mode, registration::TextPlane& plane,
                         std::uint8_t stage, std::uint8_t playchar, std::int16_t display_line, bool scrolling);

}  // namespace vesk::portable::titles
