/*
 * Runs stage 5's scenery and prepares its boss records. `Stars` moves three stars down a
 * 6400-subpixel loop outside fights and returns their page rows, shifted by the scroll when paged.
 * `StarPlane` checks a star picture's header, keeps its first bit plane and ORs colour bit 8 into
 * the page through the caller's read and write callbacks. `start_boss` and `dormant_midboss` hold
 * the fields shared by later stage preparations, and `prepare` combines them with a rank table.
 */
#include "bosses/stage5.hpp"

#include <stdexcept>

namespace vesk::portable::stage5 {

namespace {

std::uint16_t le16_at(std::span<const std::uint8_t> b, std::size_t at) {
    // Little-endian 16-bit read.
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::int32_t mod400(std::int32_t v) {
    // A negative remainder is lifted into range: -24 gives 376.
    v %= 400;
    return v < 0 ? v + 400 : v;
}

}  // namespace

std::vector<StarDraw> Stars::update(std::uint8_t phase, std::int32_t scroll, bool paged) {
    std::vector<StarDraw> draws;
    if (phase >= 1 && phase <= 253) return draws;
    for (int i = 0; i < 3; ++i) {
        std::int16_t& star = y[static_cast<std::size_t>(i)];
        int next = star + 64;
        // 64 subpixels are 4 pixels per frame; 6368 wraps to 32.
        if (next > 6399) next -= 6400;
        star = static_cast<std::int16_t>(next);
        // A star at 384 lands on row 0, and a star at 0 on row -24, which becomes 376.
        std::int32_t row = (star - 384) >> 4;
        if (paged) row += scroll;
        // Stars stand 128 pixels apart, at x 48, 176 and 304.
        draws.push_back(StarDraw{48 + 128 * i, mod400(row)});
    }
    return draws;
}

std::array<Rect, 3> Stars::invalidations() const {
    std::array<Rect, 3> areas{};
    for (int i = 0; i < 3; ++i) {
        // Each area begins 64 subpixels above the star.
        areas[static_cast<std::size_t>(i)] = Rect{1024 + 2048 * i, y[static_cast<std::size_t>(i)] - 64, 96, 80};
    }
    return areas;
}

StarPlane::StarPlane(std::span<const std::uint8_t> cdg) {
    // The plane bytes start after a 16-byte header, and the size check keeps all 960 of them in
    // range.
    if (cdg.size() != 3856 || le16_at(cdg, 0) != 960 || le16_at(cdg, 2) != 96 || le16_at(cdg, 4) != 80 ||
        cdg[8] != 3 || cdg[10] != 1 || cdg[11] != 0) {
        throw std::invalid_argument("Stage5 star CDG geometry changed");
    }
    for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] = cdg[16 + i];
}

void StarPlane::raster(int x, int y, int line, const Reader& read, const Writer& write) const {
    if (x < 0 || x % 8 != 0 || x > 544 || y < 0 || y > 399 || line < 0 || line > 399) {
        throw std::out_of_range("Stage5 star plane placement");
    }
    for (int n = 0; n < 80; ++n) {
        const int row = (y - line + 400 + n) % 400;
        const std::uint8_t* stored = bits_.data() + static_cast<std::size_t>(79 - n) * 12;
        for (int j = 0; j < 96; ++j) {
            // Bit j of the 12-byte row, most significant bit first.
            if ((stored[j / 8] & (0x80 >> (j % 8))) == 0) continue;
            write(x + j, row, static_cast<std::uint8_t>(read(x + j, row) | 8));
        }
    }
}

void start_boss(caddel::Snapshot& boss, motion::Point position, motion::Point hit_box) {
    boss.motion.current = position;
    boss.motion.previous = position;
    boss.motion.velocity = {};
    boss.phase = 0;
    boss.phase_frame = 0;
    boss.damage = 0;
    boss.pattern = 0;
    boss.sprite = 128;
    boss.counter = 0;
    boss.hit_box = hit_box;
    boss.reward_flag = 1;
    boss.rings[0].active = 0;
    boss.rings[1].active = 0;
}

void dormant_midboss(midboss::Snapshot& midboss) {
    midboss.start_frame = 60000;
    midboss.hp = 0;
    midboss.active = 0;
}

Record prepare(caddel::Snapshot boss, midboss::Snapshot midboss, unsigned rank) {
    static constexpr std::array<std::uint8_t, 4> first_param = {144, 160, 168, 180};
    start_boss(boss, {3072, 1024}, {416, 416});
    // Any rank of 4 or more falls back to 160.
    boss.params[0] = rank < first_param.size() ? first_param[rank] : std::uint8_t{160};
    dormant_midboss(midboss);
    return Record{boss, midboss};
}

}  // namespace vesk::portable::stage5
