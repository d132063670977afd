#pragma once
// The two 640x400 graphics pages that OP and MAINE draw on, with the palette, a picture slot, the
// font and the gaiji bank, driven one event at a time by the cutscene, verdict, registration,
// ranking, Music Room and setup scenes.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/main.hpp"
#include "data/pi_image.hpp"
#include "main/dialog.hpp"

namespace vesk::portable::cutscene {

inline constexpr int page_width = 640;
inline constexpr int page_height = 400;
inline constexpr std::size_t page_bytes = 256000;
inline constexpr std::uint32_t plane_bytes = 32000;  // the page seen as bytes of 8 pixels
// The text box: 480 x 64 at (80, 320).
inline constexpr int box_x = 80;
inline constexpr int box_y = 320;
inline constexpr int box_width = 480;
inline constexpr int box_height = 64;
inline constexpr std::size_t box_bytes = 30720;

struct Assets {
    std::map<std::string, Bytes> files;       // raw files by name (scripts and the like)
    std::map<std::string, PiImage> pictures;  // decoded pictures by upper-case file name
    Bytes font;                               // the PC-98 font bitmap
    Bytes gaiji;                              // the game's gaiji sheet, read raw

    bool operator==(const Assets&) const = default;
};

enum class Kind : std::uint32_t {
    snap = 0,
    restore = 1,
    bg_free = 2,
    show = 3,
    access = 4,
    clear = 5,
    copy_page = 6,
    text = 7,
    gaiji = 8,
    egc_begin = 9,
    box_mask = 10,
    egc_end = 11,
    pic_mask = 12,
    pic_copy = 13,
    pi_free = 14,
    pi_load = 15,
    pi_palette = 16,
    pi_put = 17,
    quarter = 18,
    clear_rect = 19,
    delay = 20,
    wait = 21,
    measure = 22,
    tone = 23,
    fade = 24,
    scroll = 25,
    bgm_control = 26,
    bgm_load = 27,
    se_begin = 28,
    se = 29,
    se_end = 30,
};

// The lower-case name traces print; "" for a value outside the table.
std::string_view kind_name(Kind kind);

struct Event {
    Kind kind = Kind::snap;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;
    std::int32_t e = 0;
    std::string text;

    bool operator==(const Event&) const = default;
};

// A canvas event of the given kind; the OP renderers turn their own events into these.
inline Event event(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0,
                   std::string text = {}) {
    return Event{kind, a, b, c, d, 0, std::move(text)};
}

// Event payload bytes seen as text (a picture name or Shift-JIS).
inline std::string_view text_of(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Dither masks, one 16-bit entry per row mod 4; bit (0x80 >> (k mod 8)) << 8 * ((k mod 16) >= 8)
// stands for column k.
inline constexpr std::array<std::array<std::uint16_t, 4>, 8> font_masks{{
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},  // effects 0 to 3 are not masked
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    {0x8888, 0x0000, 0x2222, 0x0000},
    {0x8888, 0x4444, 0x2222, 0x1111},
    {0xAAAA, 0x4444, 0xAAAA, 0x1111},
    {0xAAAA, 0x5555, 0xAAAA, 0x5555},
}};
inline constexpr std::array<std::array<std::uint16_t, 4>, 5> box_masks{{
    {0x8888, 0x0000, 0x2222, 0x0000},
    {0x8888, 0x4444, 0x2222, 0x1111},
    {0xAAAA, 0x4444, 0xAAAA, 0x1111},
    {0xAAAA, 0x4444, 0xAAAA, 0x5555},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
}};
inline constexpr std::array<std::array<std::uint16_t, 4>, 4> picture_masks{{
    {0x0000, 0x1111, 0x0000, 0x4444},
    {0x8888, 0x1111, 0x2222, 0x4444},
    {0xAAAA, 0x5555, 0xAAAA, 0x5555},
    {0xEEEE, 0x7777, 0xBBBB, 0xDDDD},
}};

// True when column k (counted from the left edge of the drawn area) is set in a mask entry.
constexpr bool mask_column(std::uint16_t mask, std::uint64_t k) {
    const unsigned bit = (0x80u >> (k % 8)) << (8 * ((k % 16) >= 8 ? 1 : 0));
    return (mask & bit) != 0;
}

class Canvas {
public:
    // Empty pages become 256,000 zero bytes. The assets must outlive the canvas.
    Canvas(const Assets& assets, Bytes page0, Bytes page1, std::uint32_t shown_page);

    void apply(const Event& event);

    void rect_copy(std::uint32_t source_page, std::uint32_t destination_page, std::int32_t x, std::int32_t y,
                   std::uint32_t width, std::uint32_t height, std::uint32_t pattern);
    void draw_picture(std::int32_t x, std::int32_t y, std::uint32_t quarter, std::uint32_t pattern, bool whole);
    void draw_text(std::int32_t x, std::int32_t y, std::string_view sjis, std::uint32_t colour, std::uint32_t effect);
    void put_text(std::int32_t x, std::int32_t y, std::string_view sjis, std::uint32_t colour, std::uint32_t effect);
    void draw_gaiji(std::uint16_t offset, std::uint32_t shift, std::uint32_t number, std::uint32_t colour);
    void put_gaiji(std::int32_t x, std::int32_t y, std::string_view numbers, std::int32_t step, std::uint32_t colour);
    void glyph(const Event& event, bool gaiji);

    const Assets* assets;
    dialog::Font font;
    std::array<Bytes, 2> pages;
    Bytes box_background;
    const PiImage* picture = nullptr;
    std::array<std::uint8_t, 48> palette{};
    std::uint32_t shown_page = 0;
    std::uint32_t access_page = 0;
    std::uint32_t scroll = 0;
    std::uint32_t text_effect = 2;
    std::uint64_t applied_events = 0;
    std::vector<Event> recorded_events;

    std::uint8_t pixel(std::uint32_t page, int x, int y) const { return pages[page][y * page_width + x]; }

private:
    void pic_mask(const Event& event);
    void box_mask(std::int32_t mask);
    // ORs an 8-pixel byte of ink into the access page at byte offset `offset` of the 32,000.
    void paint_byte(std::uint32_t offset, std::uint8_t bits, std::uint8_t colour);
};

}  // namespace vesk::portable::cutscene
