#include "frontend/view_main_scenery.hpp"

#include "bosses/ilvane5_render.hpp"
#include "bosses/ilvane6_pixels.hpp"
#include "bosses/tarin_render.hpp"
#include "bosses/vorlane.hpp"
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

// Every set block of a BB cel filled with one index (15 for the white wipes).
void white_blocks(const MainCanvas& c, const std::uint8_t* cel, unsigned index = 15) {
    for (unsigned r = 0; r < 23; ++r)
        for (unsigned column = 0; column < kColumns; ++column)
            if (bb_block(cel, column, r))
                fill_rect(c.frame, c.image(), static_cast<int>(32 + 16 * column), static_cast<int>(16 + 16 * r), 16, 16,
                          index);
}

// The installed stage's BB file; none without a stage, so that every cel of it is refused.
const Bytes& stage_bb(const MainSprites& s) {
    static const Bytes kNone;
    return s.stage != nullptr ? s.stage->assets.bb : kNone;
}

// Both Extra fights: their requests, over the tile rows when any request asks for them.
void draw_extra_scenery(const MainCanvas& c) {
    const std::vector<vorlane::BackgroundDraw> requests = vorlane::background(c.game.boss_view.phase, c.game.boss_view.value);
    const bool tiles = std::any_of(requests.begin(), requests.end(),
                                   [](const vorlane::BackgroundDraw& r) { return r.kind == 0 || r.kind == 1; });
    if (tiles) draw_tile_rows(c, 0, 400);
    for (const vorlane::BackgroundDraw& request : requests) {
        if (request.kind == 2) {
            put_opaque(c.frame, c.image(), c.sprites.boss_backdrop(), 0, request.x, request.y);
        } else if (request.kind == 3) {
            const bool known = request.x >= 0 && request.x < static_cast<std::int32_t>(kBbCels);
            require_view(known, "Extra BB cel outside resource");
            white_blocks(c, bb_cel(stage_bb(c.sprites), static_cast<unsigned>(request.x), "Extra BB cel outside resource"));
        } else if (request.kind == 4) {
            fill_rect(c.frame, c.image(), 32, 208, 384, 176, 1);
        }
    }
}

// The stage-4 rivals: the rival backdrop framed in index 1, and the entrance wipe.
void draw_rival_scenery(const MainCanvas& c) {
    const MainSprites& s = c.sprites;
    const tarin::Backdrop backdrop = tarin::backdrop(c.game.boss_view.phase, c.game.boss_view.value);
    const unsigned mode = backdrop.mode & 7u;
    if (mode == 3 || mode == 4) {
        require_view(s.stage != nullptr, "NPC backdrop has no Stage4 owner");
        fill_rect(c.frame, c.image(), 32, 16, 384, 56, 1);
        fill_rect(c.frame, c.image(), 32, 328, 384, 56, 1);
        fill_rect(c.frame, c.image(), 32, 72, 64, 256, 1);
        fill_rect(c.frame, c.image(), 352, 72, 64, 256, 1);
        put_opaque(c.frame, c.image(), s.boss_backdrop(), 0, 96, 72);
    } else {
        draw_tile_rows(c, 0, 400);
    }
    if (mode == 2 || mode == 3) {
        require_view(backdrop.cel >= 0, "NPC BB cel outside resource");
        white_blocks(c, bb_cel(stage_bb(s), static_cast<unsigned>(backdrop.cel), "NPC BB cel outside resource"));
    }
}

// The checkerboard: each run is 32 pixels from byte offset o of the 80-byte-wide page, i.e. the
// frame elements 8o .. 8o + 31 in row-major order, so one run is one contiguous span of the page
// (it may run on into the next row, as the plane did); elements past the page are dropped.
void draw_checkerboard_runs(Frame& frame, const std::vector<ilvane6::Run>& runs) {
    constexpr std::size_t kRun = 32;
    // One run's worth of each colour, so that a run's pixels are one block copy.
    std::array<std::array<std::uint32_t, kRun>, 16> rows{};
    for (std::size_t i = 0; i < 16; ++i) rows[i].fill((*frame.colors)[i]);
    const std::size_t page = frame.indices.size();
    for (const ilvane6::Run& run : runs) {
        const std::size_t from = std::size_t{run.offset} * 8;
        if (from >= page) continue;
        const std::size_t n = std::min(page - from, kRun);
        require_view(run.colour < 16, "palette index outside image");
        std::memset(frame.indices.data() + from, run.colour, n);
        std::memcpy(frame.pixels.data() + from, rows[run.colour].data(), n * sizeof(std::uint32_t));
    }
}

// The 16x16 effect cel as the one-colour mask of a stage-6 particle: row r in bytes 2r and
// 2r + 1, bit 7 - (c mod 8) set where the pixel is not 0.
std::array<std::uint8_t, 32> particle_mask(const sprite::Sheet& sheet, unsigned cel) {
    require_view(sheet.width == 16 && sheet.height >= 16, "Ilvane6 particle pattern outside PAVO16");
    std::array<std::uint8_t, 32> mask{};
    for (std::uint32_t r = 0; r < 16; ++r) {
        const std::uint8_t* packed = sheet.packed_row(cel, r);  // 8 bytes, two pixels each
        for (std::uint32_t b = 0; b < 8; ++b) {
            const unsigned bits = ((packed[b] & 0xF0) != 0 ? 2u : 0u) | ((packed[b] & 0x0F) != 0 ? 1u : 0u);
            mask[2 * r + b / 4] = static_cast<std::uint8_t>(mask[2 * r + b / 4] | bits << (6 - 2 * (b % 4)));
        }
    }
    return mask;
}

// The stage-6 fight's backdrop list, with its current colour.
void draw_ilvane6_background(const MainCanvas& c) {
    const gameplay::State& g = c.game;
    const MainSprites& s = c.sprites;
    Frame& frame = c.frame;
    const PiImage& image = c.image();
    const PixelWriter write = plain_writer(frame, image);
    std::uint16_t colour = 0;
    for (const ilvane6::BackgroundDraw& d : g.ilvane6_background.draws) {
        switch (d.kind) {
        case 1: colour = d.value; break;
        case 2: fill_rect(frame, image, 32, 16, 384, 368, colour % 16u); break;
        case 3: draw_checkerboard_runs(frame, g.ilvane6_background.checkerboard.runs); break;
        case 4: {
            require_view(s.stage != nullptr && d.value < kBbCels, "Ilvane6 entrance BB cel outside resource");
            const std::uint8_t* cel = bb_cel(s.stage->assets.bb, d.value, "Ilvane6 entrance BB cel outside resource");
            white_blocks(c, cel, g.boss_snapshot().entrance_mark % 16u);
            break;
        }
        case 5: {
            const unsigned pattern = static_cast<std::uint16_t>(d.value - 28u);
            require_view(pattern < 100, "Ilvane6 particle pattern outside PAVO16");
            ilvane6::raster_mono(particle_mask(s.sheet16, pattern), d.x, d.y, static_cast<std::uint8_t>(colour), write);
            break;
        }
        default: break;
        }
    }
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
            if (request.kind == 4) {
                ilvane5::Spans filler;
                ilvane5::filler_spans(filler);
                put_main_spans(c.frame, filler, 0);
            }
        }
    } else {
        draw_tile_rows(c, 0, 400);
    }
    if (backdrop.mode == 3 || backdrop.mode == 4) {
        white_blocks(c, bb_cel(stage_bb(s), backdrop.step, "Ilvane5 BB cel outside resource"));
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
    const std::array<std::uint32_t, 16>& table = *frame.colors;
    const std::size_t tile_pixels = std::min<std::size_t>(tiles.pixels.size(), std::size_t{tiles.count} * 256);
    // Every tile pixel's colour, looked up once per call into a buffer kept by the thread, so that
    // each 16-pixel tile row then goes into the picture as two block copies.
    thread_local std::vector<std::uint32_t> colours;
    colours.resize(tile_pixels);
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

namespace {

// The six cases, tested in this order; exactly one applies.
void draw_background_case(const MainCanvas& c) {
    const gameplay::State& g = c.game;
    if (g.vorlane.has_value() || g.sorlane.has_value()) {
        draw_extra_scenery(c);
    } else if (g.ilvane6_active) {
        // No tile rows: the stage-6 list below covers the playfield.
    } else if (g.ilvane5_active) {
        draw_ilvane5_scenery(c);
    } else if (g.tarin_active || g.kessla_active) {
        draw_rival_scenery(c);
    } else if (g.boss_active() != 0 && g.boss_view.phase >= (g.tova_active ? 2u : 1u) && g.boss_view.phase < 254) {
        draw_boss_backdrop(c);
    } else {
        draw_tile_rows(c, 0, 400);
    }
}

}  // namespace

void put_main_spans(Frame& frame, const ilvane5::Spans& spans, unsigned index) {
    require_view(frame.width == 640 && frame.height == 400 && frame.indices.size() == frame.pixels.size() &&
                     frame.colors.has_value(),
                 "MAIN spans need a 640x400 MAIN frame");
    require_view(index < 16, "palette index outside image");
    const std::uint32_t colour = (*frame.colors)[index];
    for (const ilvane5::Span& span : spans) {
        if (span.y < 0 || span.y >= 400) continue;
        const int x0 = std::max<int>(span.x0, 0);
        const int x1 = std::min<int>(span.x1, 639);
        if (x0 > x1) continue;
        const std::size_t at = std::size_t(span.y) * 640 + std::size_t(x0);
        const std::size_t n = std::size_t(x1 - x0 + 1);
        std::memset(frame.indices.data() + at, static_cast<int>(index), n);
        std::fill_n(frame.pixels.data() + at, n, colour);
    }
}

void draw_main_background(const MainCanvas& c) {
    draw_background_case(c);
    if (c.game.ilvane6_active) draw_ilvane6_background(c);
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
