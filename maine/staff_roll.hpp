#pragma once
// The staff roll as data: `staff::Script` writes out, once, at construction, every step the staff
// roll performs: two background pictures, the song "STAFF", and nine picture pairs that appear and
// vanish with a plane-splitting dissolve, paced by the song's measures. `staff::Scene` plays the
// list. The only inputs are the size of each named CDG picture and the starting phase byte, so
// the same sizes always give the same list.
//
// A pair is a picture "SFF<k>.CDG" (alpha and colour planes, drawn whole) in slot n and its plane
// sheet "SFF<k>B.CDG" in slot n + 1, whose four colour planes are drawn apart by a radius that
// shrinks to 0 as the picture builds up (or grows as it vanishes). Each dissolve step restores the
// background around the picture, draws, waits two display frames and flips the pages.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::portable::staff {

enum class Kind : std::uint32_t {
    tone = 0,          // a: palette tone (0 black, 100 normal)
    access = 1,        // a: page drawn on
    show = 2,          // a: page displayed
    pi_load = 3,       // text: PI picture name
    pi_palette = 4,
    pi_put = 5,        // a: x, b: y
    pi_free = 6,
    copy_page = 7,     // a: destination page
    snap = 8,          // keep the access page as the background snapshot
    bg_free = 9,
    bgm_control = 10,  // a: music driver command word
    bgm_load = 11,     // a: driver argument, text: song name
    fade = 12,         // a: 1 fade in, 0 fade out; b: frames per step
    cdg_load = 13,     // a: slot 0..5, b: 1 for a pair's plane sheet, text: file name
    cdg_free = 14,     // a: slot
    cdg_free_all = 15,
    measure = 16,      // a: song measure, b: frames to wait instead when measures are not followed
    bg_rect = 17,      // a: x, b: y, c: width, d: height, restored from the snapshot
    cdg_put = 18,      // a: x, b: y, c: slot
    plane = 19,        // a: x, b: y, c: slot, d: colour plane 0..3
    grcg_on = 20,
    grcg_off = 21,
    vsync = 22,        // a: display frames
};

// The name traces print; "" for a value outside the table.
std::string_view kind_name(Kind kind);

struct Event {
    Kind kind = Kind::tone;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;
    std::string text;

    friend bool operator==(const Event&, const Event&) = default;
};

struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

using DimensionLookup = std::function<Dimensions(const std::string&)>;

class Script {
public:
    // Builds the whole list. Fails with the lookup's error for a missing picture and with
    // std::logic_error "Staff Roll restore slot is empty" for a picture of zero width or height.
    Script(const DimensionLookup& lookup, std::uint8_t phase_byte);

    void emit(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0,
              std::string text = {});

    std::vector<Event> events;
    // The sizes recorded by `load`, per slot; freeing a slot does not clear them, so a later
    // dissolve out of a freed picture still restores the right area around its plane sheet.
    std::array<Dimensions, 6> dimensions{};
    std::int32_t slot = 0;   // the slot the next draw, restore or dissolve uses
    std::uint8_t phase = 0;  // turns the plane offsets of style 0; wraps
    std::int32_t style = 0;  // plane-offset pattern 0, 1 or 2

private:
    void background(char digit);
    void load(const DimensionLookup& lookup, std::int32_t n, std::int32_t picture);
    void measure(std::int32_t number, std::int32_t frames);
    void restore(std::int32_t x, std::int32_t y, std::int32_t s, std::int32_t level);
    void draw(std::int32_t x, std::int32_t y, std::int32_t level);
    void dissolve_in(std::int32_t x, std::int32_t y);
    void dissolve_out(std::int32_t x, std::int32_t y);
    void two(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
};

}  // namespace vesk::portable::staff
