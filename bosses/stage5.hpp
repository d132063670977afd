#pragma once
// Stage 5's scenery and records: three falling stars of its background (`Stars`), the one-bit star
// picture OR-ed into the background page (`StarPlane`), and the preparation of the stage-5 boss and
// midboss records. The stage-6 and Extra preparations (stage6.hpp, stagex.hpp) return a record of
// the same shape.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/midboss.hpp"

namespace vesk::portable::stage5 {

// A star's x in pixels and its row on the 400-line background page.
struct StarDraw {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const StarDraw&, const StarDraw&) = default;
};

// A rectangle in subpixels.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Stars {
    std::array<std::int16_t, 3> y{};  // subpixels, 0..6399

    // Outside a boss fight (phase 0, 254 or 255) the stars fall 4 pixels, wrapping at 6400, and
    // their draws come back; during a fight (phases 1..253) nothing moves and nothing is drawn.
    // With `paged` the rows are moved by the scroll.
    std::vector<StarDraw> update(std::uint8_t phase, std::int32_t scroll, bool paged);
    // The three areas to redraw, one per star.
    std::array<Rect, 3> invalidations() const;

    friend bool operator==(const Stars&, const Stars&) = default;
};

class StarPlane {
public:
    using Reader = std::function<std::uint8_t(int x, int y)>;
    using Writer = std::function<void(int x, int y, std::uint8_t colour)>;

    // The star CDG: 3856 bytes, plane size 960, 96x80, 3 row words, one image of layout 0; the
    // first plane is kept. std::invalid_argument "Stage5 star CDG geometry changed" otherwise.
    explicit StarPlane(std::span<const std::uint8_t> cdg);

    // ORs 8 into the colour of every set pixel, the plane's stored rows drawn from the last to the
    // first at page rows (y - line + 400 + n) mod 400. std::out_of_range
    // "Stage5 star plane placement" unless x is a multiple of 8 up to 544 and y and line are at
    // most 399.
    void raster(int x, int y, int line, const Reader& read, const Writer& write) const;

    const std::array<std::uint8_t, 960>& bits() const { return bits_; }

private:
    std::array<std::uint8_t, 960> bits_{};  // 80 rows of 12 bytes, most significant bit leftmost
};

// The boss's head record and the stage's midboss record, as the stage preparation leaves them.
struct Record {
    caddel::Snapshot boss;
    midboss::Snapshot midboss;

    friend bool operator==(const Record&, const Record&) = default;
};

// The stage-5 boss at (3072, 1024), still, phase 0, sprite 128, hit box (416, 416), first parameter
// 144, 160, 168, 180 for ranks 0..3 (160 for any other); a midboss that never starts. Every other
// field is kept from the records handed in.
Record prepare(caddel::Snapshot boss, midboss::Snapshot midboss, unsigned rank);

// The fields every stage preparation of a later boss sets: position and previous position, no
// velocity, phase, phase frame, damage, pattern and counter 0, sprite 128, the hit box, the
// reward flag, both small rings inactive.
void start_boss(caddel::Snapshot& boss, motion::Point position, motion::Point hit_box);
// A midboss that never starts: start frame 60000, no HP, inactive.
void dormant_midboss(midboss::Snapshot& midboss);

}  // namespace vesk::portable::stage5
