// The second Extra boss's draw list.

#include "bosses/sorlane_render.hpp"

#include "bosses/sorlane.hpp"

namespace vesk::portable::sorlane_render {

namespace {

using ilvane5::DrawKind;
using sorlane::Draw;

// Every coordinate of a record passes through motion::wrap, so pixel arithmetic wraps at 16 bits
// as the record's own does.
std::int16_t srw16(int value) { return motion::wrap(value); }

// A single cel at pixel (x, y). Colour, mode and the wave arguments keep their default 0.
Draw sorlane_cel(DrawKind kind, int x, int y, int sprite) {
    Draw d;
    d.kind = kind;
    d.x = srw16(x);
    d.y = srw16(y);
    d.sprite = static_cast<std::uint16_t>(sprite);
    return d;
}

// The shape is copied field by field. Its wave arguments stay 0, as every record other than
// kWaveSprite needs.
Draw sorlane_shape(const ilvane5::Draw& shape) {
    Draw d;
    d.kind = shape.kind;
    d.x = shape.x;
    d.y = shape.y;
    d.sprite = shape.sprite;
    d.colour = shape.colour;
    d.x1 = shape.x1;
    d.y1 = shape.y1;
    d.mode = shape.mode;
    return d;
}

// The halves are cels 48 pixels apart; the guard shield sits one pixel right of them.
void boss_records(sorlane::Snapshot& r, std::uint8_t mode, std::vector<Draw>& out) {
    caddel::Snapshot& s = r.head;
    if (s.sprite == 0 || s.phase == 255) return;
    // Subpixels become pixels: the centre (3072, 1536) gives x 192 and y 96, so the halves sit at
    // x 176 and 224, with top 64.
    const int x = s.motion.current.x >> 4;
    const int y = s.motion.current.y >> 4;
    const int left = x - 16;
    const int right = x + 32;
    const int top = y - 32;
    // The defeat cel returns before the damage check, so `damage` is left as it is in phase 254.
    if (s.phase == 254) {
        Draw defeat = sorlane_cel(DrawKind::magnified_sprite, left, top, s.sprite);
        defeat.mode = 3;
        out.push_back(defeat);
        return;
    }
    if (r.wave != 0) {
        // A glide: the halves shimmer; damage waits for the first frame drawn standing still.
        for (const auto& [at, cel] : {std::pair{left, 0}, std::pair{right, 1}}) {
            Draw half = sorlane_cel(sorlane::kWaveSprite, at, top, s.sprite + cel);
            // For wave 16 in mode 0 the length is 64 and the amplitude is 16.
            half.wave_length = srw16(80 - r.wave);
            half.wave_amplitude = static_cast<std::uint16_t>(mode * 256 + r.wave);
            half.wave_phase = s.angle;
            out.push_back(half);
        }
        // The wave phase advances here, so preparing twice in one game frame would make the
        // shimmer run at double speed.
        s.angle = static_cast<std::uint8_t>(s.angle + 4);
        return;
    }
    // `flash_toggle` goes up before the test. Starting from 0, the first damaged frame draws plain
    // and the second flashes. Clearing `damage` gives one drawn frame per hit.
    if (s.damage != 0) {
        ++r.flash_toggle;
        const DrawKind kind = (r.flash_toggle & 1) == 0 ? DrawKind::flash_sprite : DrawKind::sprite;
        out.push_back(sorlane_cel(kind, left, top, s.sprite));
        out.push_back(sorlane_cel(kind, right, top, s.sprite + 1));
        s.damage = 0;
        return;
    }
    out.push_back(sorlane_cel(DrawKind::sprite, left, top, s.sprite));
    out.push_back(sorlane_cel(DrawKind::sprite, right, top, s.sprite + 1));
    // Above 31 the shield stays up. From 31 downward it shows only on odd values (31, 29, …), so
    // it blinks every frame as the guard runs out.
    if (r.guard != 0 && (r.guard > sorlane::System::kGuardFrames || (r.guard & 1) != 0)) {
        out.push_back(sorlane_cel(DrawKind::sprite, left + 1, top, 136));
        out.push_back(sorlane_cel(DrawKind::sprite, right + 1, top, 137));
    }
}

// While the columns attack charges, lines mark the columns the bullets will fall from.
void column_warning(const sorlane::Snapshot& r, std::uint16_t frame, std::vector<Draw>& out) {
    const caddel::Snapshot& s = r.head;
    // The warning shows for 64 frames, alternating between colour 15 and colour 9 on every game
    // frame.
    if (s.phase != 5 || s.pattern != 1 || s.phase_frame < 32 || s.phase_frame > 95) return;
    const std::uint16_t colour = (frame & 1) == 0 ? 15 : 9;
    Draw select;
    select.kind = DrawKind::laser_colour;
    select.colour = colour;
    select.mode = static_cast<std::uint16_t>(laser::kColourMode);
    out.push_back(select);
    for (const sorlane::Column& column : r.columns) {
        Draw line;
        line.kind = DrawKind::vertical_line;
        // A column's subpixel x becomes a pixel shifted by the playfield's left edge: x 1024 gives
        // 64 + 32 = 96. The line runs from the playfield top (16) to the laser bottom row.
        line.x = srw16(column.position.x / 16 + 32);
        line.y = 16;
        line.y1 = laser::kBottomRow;
        line.colour = colour;
        out.push_back(line);
    }
}

}  // namespace

void prepare_into(sorlane::Snapshot& snapshot, std::uint16_t frame, std::uint8_t mode, std::vector<Draw>& out) {
    // The order is fixed: boss, explosions, lasers, warnings, so later records draw over earlier
    // ones.
    out.clear();
    boss_records(snapshot, mode, out);

    std::vector<caddel::Draw> explosions;
    caddel::prepare_explosions(snapshot.head, explosions);
    for (const caddel::Draw& e : explosions) {
        // An explosion kind is carried over by its numeric value, and its colour is copied as
        // well.
        Draw d = sorlane_cel(static_cast<DrawKind>(static_cast<std::uint32_t>(e.kind)), e.x, e.y, e.sprite);
        d.colour = e.colour;
        out.push_back(d);
    }

    // Each frame's laser list starts from colour 0, and this one variable is handed to every
    // conversion in turn.
    std::uint16_t colour = 0;
    for (const laser::Draw& command : snapshot.laser.draws()) out.push_back(sorlane_shape(ilvane5::laser_draw(command, colour)));

    column_warning(snapshot, frame, out);
}

std::vector<Draw> prepare(sorlane::Snapshot& snapshot, std::uint16_t frame, std::uint8_t mode) {
    std::vector<Draw> out;
    prepare_into(snapshot, frame, mode, out);
    return out;
}

}  // namespace vesk::portable::sorlane_render
