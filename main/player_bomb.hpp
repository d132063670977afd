#pragma once
// What a bomb shows: each frame's drawing requests (bands, the full-field picture, the 48 flying
// stars, ring points, the flash tone) and the drawing of those requests and of the opening tile
// wipe into the 640x400 page of colour indices.

#include <array>
#include <cstdint>
#include <vector>

#include "app/main.hpp"
#include "bosses/circles.hpp"
#include "data/sprite_sheet.hpp"
#include "main/player_lifecycle.hpp"
#include "pc98/application_state.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::bomb {

// 0 bands, 1 picture at (32, 56), 2 ring point (sub-pixels), 3 sound effect `colour`, 4 star.
struct Draw {
    std::int32_t kind = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint32_t colour = 0;

    friend bool operator==(const Draw&, const Draw&) = default;
};

struct Context {
    player::LifeState& life;
    randring::SharedRandomRing& ring;
    circle::System& circles;
    std::uint16_t frame = 0;       // the game state's frame counter
    std::uint8_t frame_phase = 0;  // frame counter modulo 4
};

struct Star {
    std::int16_t x = 0;  // sub-pixels
    std::int16_t y = 0;
    std::uint8_t angle = 0;
    std::uint8_t speed = 0;

    friend bool operator==(const Star&, const Star&) = default;
};

struct Effect {
    std::array<Star, 48> stars{};
    std::vector<Draw> draws;

    // Rebuilds `draws` for this frame of the bomb picture. std::invalid_argument
    // "invalid Bomb character" for a character above 1.
    void render(application::Playchar character, Context& context);
    // Seeds the stars at bomb frame 48, then moves them and appends their draws.
    void move_stars(application::Playchar character, Context& context);
    // Clears `draws` and moves the stars.
    void render_stars(application::Playchar character, Context& context);

    friend bool operator==(const Effect&, const Effect&) = default;
};

inline constexpr std::size_t kPageBytes = 640 * 400;

class Graphics {
public:
    struct Picture {
        Bytes bytes;
        std::uint32_t plane_bytes = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t row_words = 0;
        std::uint32_t count = 0;
        std::uint32_t layout = 0;
        std::uint32_t planes = 0;
        std::uint64_t image_bytes = 0;
    };

    // std::invalid_argument with the sheet parsers' messages, "Bomb BB extent differs",
    // "Bomb CDG geometry differs" or "Bomb star sprite is absent".
    Graphics(Bytes bb, Bytes cdg, const Bytes& sprite_sheet);

    // One opening-wipe pattern (0..15) shifted down by the display line (0..399).
    // std::invalid_argument "invalid Bomb tile destination".
    void tiles(std::uint32_t pattern, std::uint32_t line, std::uint8_t colour, Bytes& page) const;
    // Draws the requests of kinds 0, 1 and 4 in order.
    void apply(const std::vector<Draw>& draws, Bytes& page) const;

    const Bytes& bb() const { return bb_; }
    const Picture& cdg() const { return cdg_; }
    const sprite::Sheet& stars() const { return stars_; }
    const std::array<std::uint8_t, 32>& star_mask() const { return star_mask_; }

private:
    Bytes bb_;
    Picture cdg_;
    sprite::Sheet stars_;
    std::array<std::uint8_t, 32> star_mask_{};
};

}  // namespace vesk::portable::bomb
