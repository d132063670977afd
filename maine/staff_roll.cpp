/*
 * Builds the whole staff roll as a flat event list in the constructor. `emit` appends events, and
 * the helpers group them into backgrounds, sheet loads, measures and dissolves. The helpers share
 * `slot` (the sheet a dissolve draws), `style` (how the four plane copies spread), `phase` (an
 * angle carried across draws) and `dimensions`, which `load` fills and `restore` reads. A slot
 * must therefore be loaded before anything restores it.
 */
#include "maine/staff_roll.hpp"

#include <stdexcept>
#include <utility>

#include "pc98/motion.hpp"

namespace vesk::portable::staff {

namespace {

// Indexed by each Kind's numeric value, so the order must match the enumeration.
constexpr std::array<std::string_view, 23> kind_names{
    "tone",      "access",   "show",         "pi_load", "pi_palette", "pi_put", "pi_free", "copy_page",
    "snap",      "bg_free",  "bgm_control",  "bgm_load", "fade",      "cdg_load", "cdg_free", "cdg_free_all",
    "measure",   "bg_rect",  "cdg_put",      "plane",   "grcg_on",    "grcg_off", "vsync"};

}  // namespace

std::string_view kind_name(Kind kind) {
    const auto k = static_cast<std::uint32_t>(kind);
    // A value past the table gives an empty name.
    return k < kind_names.size() ? kind_names[k] : std::string_view();
}

void Script::emit(Kind kind, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::string text) {
    events.push_back(Event{kind, a, b, c, d, std::move(text)});
}

// The picture is drawn on page 1 and copied to page 0, so page 1 keeps a clean copy of the
// background.
void Script::background(char digit) {
    emit(Kind::access, 1);
    emit(Kind::pi_load, 0, 0, 0, 0, std::string("SFF") + digit + ".PI");
    emit(Kind::pi_palette);
    emit(Kind::pi_put, 0, 0);
    emit(Kind::pi_free);
    emit(Kind::copy_page, 0);
    emit(Kind::snap);
}

void Script::load(const DimensionLookup& lookup, std::int32_t n, std::int32_t picture) {
    const std::string base = "SFF" + std::to_string(picture);
    emit(Kind::cdg_load, n, 0, 0, 0, base + ".CDG");
    dimensions.at(static_cast<std::size_t>(n)) = lookup(base + ".CDG");
    emit(Kind::cdg_load, n + 1, 1, 0, 0, base + "B.CDG");
    dimensions.at(static_cast<std::size_t>(n + 1)) = lookup(base + "B.CDG");
}

void Script::measure(std::int32_t number, std::int32_t frames) { emit(Kind::measure, number, frames); }

void Script::restore(std::int32_t x, std::int32_t y, std::int32_t s, std::int32_t level) {
    const Dimensions& size = dimensions.at(static_cast<std::size_t>(s));
    if (size.width == 0 || size.height == 0) throw std::logic_error("Staff Roll restore slot is empty");
    // Grows the main sheet's rectangle by level / 2 on every side: level 10 on a 64-wide sheet
    // starts at x - 5 and is 74 wide.
    const std::int32_t m = level / 2;
    emit(Kind::bg_rect, x - m, y - m, static_cast<std::int32_t>(size.width) + 2 * m,
         static_cast<std::int32_t>(size.height) + 2 * m);
}

void Script::draw(std::int32_t x, std::int32_t y, std::int32_t level) {
    const std::int32_t s = slot;
    // Level 0 is the whole picture, drawn from the main sheet. Other levels draw the B sheet in
    // slot s + 1 four times, once per plane under the GRCG, spread apart by radii level / 4 and
    // level / 2.
    if (level == 0) {
        emit(Kind::cdg_put, x, y, s);
        return;
    }
    const auto r1 = static_cast<std::int16_t>(level / 4);
    const auto r2 = static_cast<std::int16_t>(level / 2);
    emit(Kind::grcg_on);
    for (std::int32_t n = 0; n < 4; ++n) {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        if (style == 0) {
            const motion::Point point = motion::polar(phase, r1);
            dx = point.x;
            dy = point.y;
            phase = static_cast<std::uint8_t>(phase + 64);  // four planes: back where it began
        } else if (style == 1) {
            static constexpr std::array<std::uint8_t, 4> angles{96, 64, 224, 192};
            const std::uint8_t angle = angles[static_cast<std::size_t>(n)];
            const std::int16_t radius = n % 2 == 0 ? r1 : r2;
            dx = motion::polar(angle, radius).x;
            dy = motion::polar(static_cast<std::uint8_t>(angle - 64), radius).x;
        } else {
            const std::uint8_t angle = n < 2 ? 0 : 128;
            // Style 2 only moves sideways: planes 0 and 1 take angle 0, planes 2 and 3 take angle
            // 128.
            dx = motion::polar(angle, n % 2 == 0 ? r1 : r2).x;
        }
        emit(Kind::plane, x + dx, y + dy, s + 1, n);
    }
    emit(Kind::grcg_off);
}

// Builds the picture up over 63 steps, the last being the whole picture.
void Script::dissolve_in(std::int32_t x, std::int32_t y) {
    emit(Kind::access, 0);
    emit(Kind::show, 1);
    std::int32_t f = 0;
    // The two pages take turns. The page drawn in step e last held step e + 2's drawing at level e
    // + 1, and the margin (e + 1) / 2 of the restore covers that drawing's largest radius. The
    // final step draws level 0.
    for (std::int32_t e = 63; e >= 1; --e) {
        restore(x, y, slot, e + 1);
        phase = static_cast<std::uint8_t>(phase + 8);
        draw(x, y, e - 1);
        emit(Kind::vsync, 2);
        emit(Kind::show, f);
        f = 1 - f;
        emit(Kind::access, f);
    }
    // The finished page is copied so that both pages end with the whole picture.
    emit(Kind::copy_page, f);
}

// Splits the picture over 63 steps and erases it.
void Script::dissolve_out(std::int32_t x, std::int32_t y) {
    emit(Kind::access, 0);
    emit(Kind::show, 1);
    std::int32_t g = 0;
    // Level e is restored and level e + 1 is drawn. Step 63 only restores, which leaves the
    // background.
    for (std::int32_t e = 0;; ++e) {
        restore(x, y, slot, e);
        phase = static_cast<std::uint8_t>(phase + 8);
        if (e == 63) break;
        draw(x, y, e + 1);
        emit(Kind::vsync, 2);
        emit(Kind::show, g);
        g = 1 - g;
        emit(Kind::access, g);
    }
    emit(Kind::copy_page, 1 - g);
}

// Slots 2 and 0 dissolve out together; `slot` ends at 0.
void Script::two(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    emit(Kind::access, 0);
    emit(Kind::show, 1);
    std::int32_t g = 0;
    // Both slots are restored before either is drawn, so one picture's restore cannot erase the
    // other's planes. The phase turns backwards here.
    for (std::int32_t i = 0;;) {
        restore(x1, y1, 2, i);
        restore(x2, y2, 0, i);
        phase = static_cast<std::uint8_t>(phase - 8);
        if (i == 63) {
            emit(Kind::copy_page, 1 - g);
            break;
        }
        i += 1;
        slot = 2;
        draw(x1, y1, i);
        slot = 0;
        draw(x2, y2, i);
        emit(Kind::vsync, 2);
        emit(Kind::show, g);
        g = 1 - g;
        emit(Kind::access, g);
    }
}

// The lookup is called once for each loaded sheet, and `phase_byte` sets the starting angle of
// every style-0 offset.
Script::Script(const DimensionLookup& lookup, std::uint8_t phase_byte) : phase(phase_byte) {
    emit(Kind::tone, 0);
    background('1');
    emit(Kind::bgm_control, 0x0100);
    emit(Kind::bgm_load, 0x0600, 0, 0, 0, "STAFF");
    emit(Kind::bgm_control, 0x0000);
    emit(Kind::fade, 1, 12);
    load(lookup, 0, 1);
    measure(3, 64);
    slot = 0;
    style = 0;
    dissolve_in(352, 160);
    load(lookup, 2, 2);
    measure(7, 160);
    style = 1;
    dissolve_out(352, 160);
    // `dissolve_out` leaves `slot` unchanged, so the next picture's slot is set here.
    slot = 2;
    style = 2;
    dissolve_in(192, 128);
    emit(Kind::access, 0);
    slot = 0;
    load(lookup, 0, 3);
    measure(11, 160);
    dissolve_in(288, 200);
    measure(19, 160);
    style = 1;
    // Slot 2 (picture 2) and slot 0 (picture 3) are erased together.
    two(192, 128, 288, 200);
    emit(Kind::fade, 0, 4);
    emit(Kind::cdg_free_all);

    background('2');
    emit(Kind::fade, 1, 4);
    load(lookup, 2, 4);
    measure(23, 160);
    slot = 2;
    style = 2;
    dissolve_in(32, 112);
    emit(Kind::cdg_free, 2);  // its plane sheet in slot 3 stays for the dissolve out below
    load(lookup, 4, 5);
    measure(27, 160);
    slot = 4;
    style = 1;
    dissolve_in(32, 184);
    load(lookup, 0, 8);
    measure(31, 160);
    style = 2;
    dissolve_out(32, 184);
    slot = 0;
    dissolve_in(64, 184);
    load(lookup, 4, 9);
    measure(35, 160);
    style = 0;
    dissolve_out(64, 184);
    slot = 4;
    dissolve_in(64, 184);
    load(lookup, 0, 6);
    measure(39, 160);
    style = 1;
    dissolve_out(64, 184);
    slot = 0;
    dissolve_in(32, 184);
    measure(43, 160);
    style = 2;
    // Both pictures left on screen, in slots 2 and 0, are erased together. `two` leaves `slot` at
    // 0.
    two(32, 112, 32, 184);
    load(lookup, 0, 7);
    slot = 0;
    dissolve_in(32, 336);
    measure(48, 160);
    // The roll ends with its sheets and background released, then a fade.
    emit(Kind::bg_free);
    emit(Kind::cdg_free_all);
    emit(Kind::fade, 0, 4);
}

}  // namespace vesk::portable::staff
