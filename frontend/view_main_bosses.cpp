/*
 * Draws the boss and midboss layers from the draw lists the game state prepared. draw_main_boss
 * picks one list by which boss is active and hands it either to draw_ilvane_list, which handles
 * shape records and plane-addressed rasters, or to draw_caddel_list. resolve_sprite turns a sprite
 * number into a sheet and cel, and each record is routed to a shape walker, to put_sprite, or to a
 * boss raster fed with a reader of the index page and a writer into the frame. The midboss list is
 * drawn separately.
 */
#include "frontend/view_main_bosses.hpp"

#include "bosses/circles.hpp"
#include "bosses/ilvane5_render.hpp"
#include "bosses/ilvane6_pixels.hpp"
#include "bosses/kessla_render.hpp"
#include "bosses/sevrin_render.hpp"
#include "bosses/sorlane_render.hpp"
#include "bosses/super_wave.hpp"
#include "bosses/tarin_render.hpp"
#include "frontend/view_draw.hpp"
#include "frontend/view_main_scenery.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vesk::portable {

namespace {

// A sheet and cel a sprite number selects; sheet null when it selects nothing.
struct Cel {
    const sprite::Sheet* sheet = nullptr;
    std::uint32_t cel = 0;
};

// Resolves a sprite number; `empty_slot` when a bank entry holds no sheet, `absent` for numbers
// that select nothing.
Cel resolve_sprite(const MainSprites& s, unsigned n, const char* empty_slot, const char* absent) {
    // Bank numbers 128..255 use the pattern table, and an entry without a sheet fails with
    // `empty_slot`. Other numbers follow the fixed sheets; 0..2 and 256 or more reach fail_view,
    // which does not return, so the result never holds a null sheet.
    if (n >= 128 && n < 256) {
        const PatternEntry& entry = s.patterns[n];
        require_view(entry.sheet != nullptr, empty_slot);
        return {entry.sheet, entry.cel};
    }
    if (n == 3) return {&s.sheetd, 0};
    if (n >= 4 && n < 28) return {&s.sheet32, n - 4};
    if (n >= 28 && n < 128) return {&s.sheet16, n - 28};
    fail_view(absent);
}

void put_point_list(const MainCanvas& c, const std::vector<motion::Point>& points, unsigned index) {
    put_points(c.frame, c.image(), points, index);
}

// The whole 640x400 frame; the Caddel lists use the playfield clip instead.
constexpr circle::Clip kWholeFrame{0, 0, 639, 399};

// Which boss an Ilvane-shaped list belongs to: the kinds past 10 and the raster differ.
enum class IlvaneList { stage5, stage6, sorlane };

// The lists of the stage-5 boss, the stage-6 boss and Sorlane: shapes in their own colour mod 16,
// sprites through the boss's plane-addressed raster.
template <typename Record>
void draw_ilvane_list(const MainCanvas& c, const std::vector<Record>& draws, IlvaneList list, const char* absent) {
    Frame& frame = c.frame;
    const PiImage& image = c.image();
    // Checked once here because the `put` callable below writes at stride 640 into the index page
    // and colour table without further checks.
    require_view(frame.width == 640 && frame.height == 400 && frame.indices.size() == frame.pixels.size() &&
                     frame.colors.has_value(),
                 "MAIN boss list needs a 640x400 MAIN frame");
    // The reader sees what earlier records in the same list have drawn.
    const IndexReader read = plain_reader(frame);
    const PixelWriter write = plain_writer(frame, image);
    // The plain writer as a light callable: what put_indexed_pixel does on this checked frame.
    const std::array<std::uint32_t, 16>& table = *frame.colors;
    // Clips to the frame, then checks the index before writing.
    const auto put = [&frame, &table](int px, int py, std::uint8_t value) {
        if (px < 0 || py < 0 || px >= 640 || py >= 400) return;
        require_view(value < 16, "palette index outside image");
        const std::size_t at = std::size_t(py) * 640 + std::size_t(px);
        frame.indices[at] = value;
        frame.pixels[at] = table[value];
    };
    // One span buffer for the whole list: nothing is allocated per shape once it has grown.
    ilvane5::Spans spans;
    for (const Record& d : draws) {
        const auto kind = static_cast<std::uint8_t>(d.kind);
        // Colours wrap into the palette; for example, colour 18 draws index 2.
        const unsigned colour = d.colour % 16u;
        const motion::Point at{d.x, d.y};
        // Each shape refills the shared buffer from empty.
        spans.clear();
        switch (kind) {
        // Shape kinds use x, y and the sprite field as geometry and continue without resolving a
        // sprite.
        case 4: circle::walk(at, d.sprite, kWholeFrame, PointWriter(frame, image, colour)); continue;
        case 6: ilvane5::disc_spans(at, d.sprite, spans); put_main_spans(frame, spans, colour); continue;
        case 7: ilvane5::rectangle_spans(at, {d.x1, d.y1}, spans); put_main_spans(frame, spans, colour); continue;
        case 8: ilvane5::vertical_line_spans(d.x, d.y, d.y1, spans); put_main_spans(frame, spans, colour); continue;
        case 5:
        case 9: continue;
        case 12:
            // Kind 12 is skipped only on the stage-6 list; on the others it falls through to the
            // sprite path.
            if (list == IlvaneList::stage6) continue;
            break;
        default: break;
        }
        // resolve_sprite throws for numbers that select nothing, so cel.sheet is non-null below.
        const Cel cel = resolve_sprite(c.sprites, d.sprite, absent, absent);
        // Compiled only for Sorlane's record type, whose records carry the wave fields.
        if constexpr (std::is_same_v<Record, sorlane::Draw>) {
            if (d.kind == sorlane::kWaveSprite) {
                wave::raster(*cel.sheet, cel.cel, d.x, d.y, d.wave_length, d.wave_amplitude, d.wave_phase, write);
                continue;
            }
        }
        if (kind == 2 || kind == 3) {
            // Kind 2 doubles the cel and kind 3 draws it at scale 1; neither flashes.
            put_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, false, kind == 2 ? 2 : 1);
        } else if (kind == 0 || kind == 1) {
            // The plane-addressed kinds, the common case, with the writer inlined.
            ilvane5::raster_plane_cel(*cel.sheet, cel.cel, d.x, d.y, kind == 1, put);
        } else if (list == IlvaneList::stage6 && kind == static_cast<std::uint8_t>(ilvane6::DrawKind::overlay_sprite)) {
            // The stage-6 hit flash: bit 1 set under the shape the flash form places.
            ilvane5::raster_plane_cel(*cel.sheet, cel.cel, d.x, d.y, true, [&](int px, int py, std::uint8_t) {
                // Each set pixel of the cel ORs bit 1 into the index already there, ignoring the
                // cel's own value; for example, 5 becomes 7.
                put(px, py, static_cast<std::uint8_t>(read_index(frame, px, py) | 2));
            });
        } else if (list == IlvaneList::stage6) {
            ilvane6::raster_sprite(*cel.sheet, cel.cel, d.x, d.y, static_cast<ilvane6::DrawKind>(kind), read, write);
        } else {
            ilvane5::raster_sprite(*cel.sheet, cel.cel, d.x, d.y, static_cast<ilvane5::DrawKind>(kind), read, write);
        }
    }
}

}  // namespace

void put_tarin_sprite(Frame& frame, const PiImage& image, const sprite::Sheet& sheet, unsigned cel, int x, int y,
                      caddel::DrawKind kind) {
    // The index test comes first because require_frame accepts a frame with an empty index page.
    require_view(!frame.indices.empty(), "Tarin sprite requires palette indices");
    require_frame(frame);
    // Light callables: the raster is inlined with the plain reader and writer.
    tarin::raster_cel(
        sheet, cel, x, y, kind, [&frame](int px, int py) { return read_index(frame, px, py); },
        [&frame, &image](int px, int py, std::uint8_t value) { put_indexed_pixel(frame, image, px, py, 0, 0, value); });
}

void draw_caddel_list(const MainCanvas& c, const std::vector<caddel::Draw>& draws) {
    using Kind = caddel::DrawKind;
    Frame& frame = c.frame;
    const PiImage& image = c.image();
    const MainSprites& s = c.sprites;
    const bool kessla = c.game.kessla_active;
    const bool vorlane = c.game.vorlane.has_value();
    const IndexReader read = plain_reader(frame);
    const PixelWriter write = plain_writer(frame, image);
    for (const caddel::Draw& d : draws) {
        const motion::Point at{d.x, d.y};
        if (d.kind == Kind::line) {
            // Line kinds use Kessla's pixels while Kessla is active, else Sevrin's ray, in the
            // record's colour.
            put_point_list(c, kessla ? kessla::line_pixels(at, d.end) : sevrin::ray_pixels(at, d.end), d.colour);
            continue;
        }
        if (d.kind == Kind::circle) {
            // Circles here are cut at the playfield, not the whole frame.
            circle::walk(at, d.sprite, circle::kPlayfield, PointWriter(c.frame, c.image(), d.colour));
            continue;
        }
        const unsigned n = d.sprite;
        const Cel cel =
            resolve_sprite(s, n, "Caddel references an empty dynamic stage slot", "Caddel references absent sprite");
        if (n >= 128) {
            // Bank cels are routed in this order: Kessla's wrap kinds, then any record while
            // Vorlane exists, then overlay and wrap kinds through the Tarin raster, then plain
            // with flash_sprite flashing.
            if (kessla && (d.kind == Kind::wrap_sprite || d.kind == Kind::flash_wrap_sprite)) {
                kessla::raster_sprite(*cel.sheet, cel.cel, d.x, d.y, d.kind, read, write);
            } else if (vorlane) {
                // Only flash_sprite keeps its flash; every other kind becomes a plain sprite.
                const auto kind = d.kind == Kind::flash_sprite ? ilvane5::DrawKind::flash_sprite : ilvane5::DrawKind::sprite;
                ilvane5::raster_sprite(*cel.sheet, cel.cel, d.x, d.y, kind, read, write);
            } else if (d.kind == Kind::overlay_sprite || d.kind == Kind::wrap_sprite) {
                put_tarin_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, d.kind);
            } else {
                put_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, d.kind == Kind::flash_sprite, 1);
            }
        } else if (n >= 4 && n < 28) {
            // Explosion cels: doubled for a defeat, flashed by kind 8 only.
            if (d.kind == Kind::defeat_sprite) {
                put_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, false, 2);
            } else {
                put_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, d.kind == Kind::flash_wrap_sprite, 1);
            }
        } else {
            // The remaining numbers (3 and 28..127) are drawn plain, whatever the kind.
            put_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, false, 1);
        }
    }
}

void draw_main_boss(const MainCanvas& c) {
    const gameplay::State& g = c.game;
    // A boss_active() of 0 draws nothing, even if a boss system still holds a list.
    if (g.boss_active() == 0) return;
    if (g.sorlane) {
        draw_ilvane_list(c, g.sorlane->draws, IlvaneList::sorlane, "Sorlane references absent sprite");
    } else if (g.ilvane5_active) {
        // A stage-5 boss without its system has prepared nothing to draw.
        if (g.ilvane5) draw_ilvane_list(c, g.ilvane5->draws, IlvaneList::stage5, "Ilvane5 references absent sprite");
    } else if (g.ilvane6_active) {
        draw_ilvane_list(c, g.ilvane6_foreground.draws, IlvaneList::stage6, "Ilvane6 references absent sprite");
    } else if (g.vorlane) {
        draw_caddel_list(c, g.vorlane->draws);
    } else if (g.kessla_active && g.kessla) {
        // Kessla being active without its system falls through to boss_draws.
        draw_caddel_list(c, g.kessla->draws);
    } else {
        // Tarin, Tova, Sevrin, Caddel.
        draw_caddel_list(c, g.boss_draws());
    }
}

void draw_main_midboss(const MainCanvas& c) {
    const gameplay::State& g = c.game;
    if (g.midboss_state().active == 0) return;
    const MainSprites& s = c.sprites;
    for (const midboss::Draw& d : g.midboss_draws()) {
        const bool flash = d.flash != 0;
        if (d.sprite >= 128) {
            // The upper bound is checked here because `patterns` is indexed directly.
            require_view(d.sprite < 256, "midboss pattern outside stage bank");
            const PatternEntry& entry = s.patterns[d.sprite];
            require_view(entry.sheet != nullptr, "midboss references absent stage sprite");
            put_sprite(c.frame, c.image(), *entry.sheet, entry.cel, d.x, d.y, flash, 1);
        } else {
            // The check accepts only 4..27, the sheet32 explosion cels.
            require_view(d.sprite >= 4 && d.sprite - 4u < 24u, "midboss references absent defeat sprite");
            put_sprite(c.frame, c.image(), s.sheet32, d.sprite - 4u, d.x, d.y, flash, 1);
        }
    }
}

}  // namespace vesk::portable
