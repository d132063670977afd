#include "frontend/view_main_scenery.hpp"

#include "bosses/ilvane5_render.hpp"
#include "frontend/view_draw.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vesk::portable {

namespace {

constexpr unsigned kColumns = 24;
constexpr std::size_t kBbCelBytes = 128;
constexpr unsigned kBbCels = 16;

const stage::TileImages& tile_source(const MainCanvas& c) {
    if (c.sprites.stage) return c.sprites.stage->tiles;
    return c.sprites.stage1_tiles[static_cast<std::size_t>(c.playchar) & 1];
}

// Block (column, row) of a BB cel.
bool bb_block(const std::uint8_t* cel, unsigned column, unsigned row) {
    return ((cel[4 * row + column / 8] >> (7 - column % 8)) & 1) != 0;
}

// Cel `cel` of a BB file; the message when the cel (or the file) does not hold it.
const std::uint8_t* bb_cel(const Bytes& bb, unsigned cel, const char* message) {
    require_view(cel < kBbCels && bb.size() >= (cel + 1) * kBbCelBytes, message);
    return bb.data() + cel * kBbCelBytes;
}

// The fights whose scenery is not drawn yet: they show the plain tile rows.
bool later_boss_active(const gameplay::State& g) {
    return g.sorlane.has_value() || g.vorlane.has_value() || g.ilvane6_active || g.tarin_active || g.kessla_active;
}

// Every set block of a BB cel filled with index 15.
void white_blocks(const MainCanvas& c, const std::uint8_t* cel) {
    for (unsigned r = 0; r < 23; ++r)
        for (unsigned column = 0; column < kColumns; ++column)
            if (bb_block(cel, column, r))
                fill_rect(c.frame, c.image(), static_cast<int>(32 + 16 * column), static_cast<int>(16 + 16 * r), 16, 16, 15);
}

// The stage-5 fight: its backdrop requests in place of the tiles, and its entrance wipe.
void draw_ilvane5_scenery(const MainCanvas& c) {
    const gameplay::State& g = c.game;
    const MainSprites& s = c.sprites;
    const std::uint8_t phase = g.boss_view.phase;
    const std::int16_t frame = g.boss_view.value;
    const ilvane5::Backdrop backdrop = ilvane5::backdrop(phase, frame);
    if (backdrop.mode == 2 || backdrop.mode == 4) {
        require_view(s.stage != nullptr, "Ilvane5 backdrop has no Stage5 owner");
        for (const ilvane5::BackgroundDraw& request : ilvane5::backdrop_requests(phase, frame)) {
            if (request.kind == 2) put_opaque(c.frame, c.image(), s.boss_backdrop(), 0, request.x, request.y);
            if (request.kind == 4) put_points(c.frame, c.image(), ilvane5::filler_pixels(), 0);
        }
    } else {
        draw_tile_rows(c, 0, 400);
    }
    if (backdrop.mode == 3 || backdrop.mode == 4) {
        static const Bytes kNone;
        const Bytes& bb = s.stage != nullptr ? s.stage->assets.bb : kNone;
        white_blocks(c, bb_cel(bb, backdrop.step, "Ilvane5 BB cel outside resource"));
    }
}

// The backdrop of the stage-1 to stage-3 fights, then, in the fight's first phase, the dissolve.
void draw_boss_backdrop(const MainCanvas& c) {
    const gameplay::State& g = c.game;
    const MainSprites& s = c.sprites;
    const PiImage& image = c.image();
    const Bytes* bb = &s.stage1_bb;
    if (g.tova_active) {
        require_view(s.stage != nullptr, "Tova backdrop has no Stage3 owner");
        fill_rect(c.frame, image, 32, 128, 384, 256, 0);
        put_opaque(c.frame, image, s.boss_backdrop(), 0, 32, 16);
        bb = &s.stage->assets.bb;
    } else if (g.sevrin_active) {
        require_view(s.stage != nullptr, "Sevrin backdrop has no Stage2 owner");
        fill_rect(c.frame, image, 32, 16, 384, 80, 0);
        fill_rect(c.frame, image, 32, 208, 384, 192, 0);
        put_opaque(c.frame, image, s.boss_backdrop(), 0, 32, 96);
        bb = &s.stage->assets.bb;
    } else {
        fill_rect(c.frame, image, 32, 16, 384, 120, 1);
        fill_rect(c.frame, image, 32, 264, 384, 120, 0);
        put_opaque(c.frame, image, s.stage1_backdrop, 0, 32, 136);
    }
    const unsigned dissolve_phase = g.tova_active ? 2 : 1;
    if (g.boss_view.phase != dissolve_phase) return;
    // The phase frame halved, truncating; a negative frame is no cel.
    const int cel = g.boss_view.value / 2;
    require_view(cel >= 0, "Caddel BB cel outside resource");
    draw_tile_rows(c, 16, 384, bb_cel(*bb, static_cast<unsigned>(cel), "Caddel BB cel outside resource"));
}

}  // namespace

void draw_tile_rows(const MainCanvas& c, unsigned first, unsigned last, const std::uint8_t* cel) {
    Frame& frame = c.frame;
    require_frame(frame);
    require_view(frame.width == 640 && frame.height == 400 && !frame.indices.empty() && frame.colors,
                 "MAIN tile rows need a 640x400 MAIN frame");
    const stage::TileImages& tiles = tile_source(c);
    const stage::Background& background = c.sprites.background;
    const StageSprites* stage = c.sprites.stage.get();
    const bool still_band = stage != nullptr && stage->retained_mode == 1;
    // Every tile pixel's colour, looked up once: the rows below then copy colours as they copy
    // indices.
    const std::array<std::uint32_t, 16>& table = *frame.colors;
    const std::size_t tile_pixels = std::min<std::size_t>(tiles.pixels.size(), std::size_t{tiles.count} * 256);
    std::vector<std::uint32_t> colours(tile_pixels);
    for (std::size_t i = 0; i < tile_pixels; ++i) colours[i] = table[tiles.pixels[i] & 15];
    for (unsigned y = first; y < last && y < 400; ++y) {
        const unsigned v = (c.scroll + y) % 400;
        const bool from_retained =
            still_band && (v + 400 - stage->live_band_row % 400) % 400 >= stage->live_band_rows;
        const std::size_t row_start = std::size_t{y} * 640;
        for (unsigned column = 0; column < kColumns; ++column) {
            if (cel != nullptr && y >= 16 && bb_block(cel, column, (y - 16) / 16)) continue;
            const std::uint32_t tile =
                from_retained ? stage->retained_tiles[v / 16][column] : background.draw_image_at(16 * column, y);
            if (tile >= tiles.count || tile_pixels < (std::size_t{tile} + 1) * 256) throw std::out_of_range("MPN tile row");
            const std::size_t from = std::size_t{tile} * 256 + (v % 16) * 16;
            const std::size_t at = row_start + 32 + 16 * column;
            std::memcpy(frame.indices.data() + at, tiles.pixels.data() + from, 16);
            std::memcpy(frame.pixels.data() + at, colours.data() + from, 16 * sizeof(std::uint32_t));
        }
    }
}

void draw_main_background(const MainCanvas& c) {
    const gameplay::State& g = c.game;
    if (g.ilvane5_active && !later_boss_active(g)) {
        draw_ilvane5_scenery(c);
        return;
    }
    if (!later_boss_active(g) && g.boss_active() != 0) {
        const unsigned phase = g.boss_view.phase;
        const unsigned lowest = g.tova_active ? 2 : 1;
        if (phase >= lowest && phase < 254) {
            draw_boss_backdrop(c);
            return;
        }
    }
    draw_tile_rows(c, 0, 400);
}

void draw_stage5_stars(const MainCanvas& c) {
    const StageSprites* stage = c.sprites.stage.get();
    if (stage == nullptr || !stage->stars) return;
    Frame& frame = c.frame;
    const PiImage& image = c.image();
    const stage5::StarPlane::Reader read = [&frame](int x, int y) {
        return read_index_fixed(frame, static_cast<unsigned>(x), static_cast<unsigned>(y));
    };
    const stage5::StarPlane::Writer write = [&frame, &image](int x, int y, std::uint8_t colour) {
        put_indexed_pixel(frame, image, x, y, 0, 0, colour);
    };
    for (const stage5::StarDraw& star : stage->star_draws)
        stage->stars->raster(star.x, star.y, static_cast<int>(c.scroll), read, write);
}

}  // namespace vesk::portable
