/*
 * Replays cutscene events onto two pages that hold one colour byte per pixel. `apply` routes each
 * event by kind to the drawing routines: pictures from the PI assets, masked box and picture
 * blends between page 0 and page 1, Shift-JIS text and gaiji glyphs painted eight pixels per plane
 * byte, and clipped rectangle copies and clears. Drawing goes to `access_page`, and several events
 * change it as a side effect. The picture slot is a pointer into the assets that `pi_load` sets
 * and `pi_free` clears, and the text-box background lives between `snap` and `bg_free`. Music,
 * measure and sound effect events are kept in `recorded_events`, and every event is counted.
 */
#include "pc98/cutscene_scene.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pc98/plane_lanes.hpp"

namespace vesk::portable::cutscene {

namespace {

// Indexed by the numeric value of `Kind`; `kind_name` gives an empty view past the 31 names.
constexpr std::array<std::string_view, 31> kind_names{
    "snap",    "restore",  "bg_free",    "show",       "access",   "clear",     "copy_page", "text",
    "gaiji",   "egc_begin", "box_mask",  "egc_end",    "pic_mask", "pic_copy",  "pi_free",   "pi_load",
    "pi_palette", "pi_put", "quarter",   "clear_rect", "delay",    "wait",      "measure",   "tone",
    "fade",    "scroll",   "bgm_control", "bgm_load",  "se_begin", "se",        "se_end"};

dialog::Font required_font(const Assets& assets) {
    // Checked while `font` is initialised, so a Canvas without a font is never built.
    if (assets.font.empty()) throw std::invalid_argument("MAINE requires a supplied PC-98 font bitmap");
    return dialog::Font(assets.font);
}

// The glyph-row pattern of a text effect, aligned as the glyph row (bit 0 the rightmost pixel).
std::uint32_t effect_pattern(std::uint32_t t, std::uint32_t effect, std::uint32_t row) {
    // Widens each row one pixel to the left and then clears the bits picked by the mask: 0b0110
    // gives 0b1110, 0b0101 gives 0b1011. Effects 4 to 7 also keep only the columns set in that
    // effect's `font_masks` pattern for the row, which repeats every four rows.
    const auto outline = [](std::uint32_t v) { return (v | (v << 1)) & ~((~v & (v << 1)) << 1); };
    switch (effect) {
        case 0:
            return t;
        case 1:
            return t | (t << 1);
        case 2:
            return outline(t);
        case 3:
            return outline(t | (t << 1));
        default:
            return outline(t) & font_masks[effect & 7][row % 4];
    }
}

// Two pixels a byte, the even x in the high nibble: x 5, y 0 in a 640-wide picture reads byte 2,
// low nibble.
std::uint8_t pixel_of(const PiImage& picture, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t pair = picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) / 2];
    return (x & 1) ? (pair & 0x0F) : (pair >> 4);
}

// Shift-JIS lead bytes: 0x80..0x9F and 0xE0..0xFF; 0xA0..0xDF stay single-byte half-width
// characters.
bool is_lead(std::uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

}  // namespace

std::string_view kind_name(Kind kind) {
    const auto k = static_cast<std::uint32_t>(kind);
    return k < kind_names.size() ? kind_names[k] : std::string_view();
}

Canvas::Canvas(const Assets& assets_ref, Bytes page0, Bytes page1, std::uint32_t shown)
    : assets(&assets_ref), font(required_font(assets_ref)), pages{std::move(page0), std::move(page1)},
      shown_page(shown & 1) {
    for (Bytes& page : pages) {
        // An empty page starts as colour 0; any other size than `page_bytes` is refused.
        if (page.empty()) page.assign(page_bytes, 0);
        if (page.size() != page_bytes) throw std::invalid_argument("MAINE graphics page is incomplete");
    }
}

void Canvas::apply(const Event& event) {
    ++applied_events;
    // Bound to the drawing page at entry; an event that changes `access_page` only affects the
    // events after it.
    Bytes& page = pages[access_page];
    switch (event.kind) {
        case Kind::snap:
            // The background is the box rectangle of the drawing page, `box_width` bytes by
            // `box_height` rows from (`box_x`, `box_y`).
            box_background.resize(box_bytes);
            for (int r = 0; r < box_height; ++r)
                std::memcpy(box_background.data() + r * box_width, page.data() + (box_y + r) * page_width + box_x,
                            box_width);
            break;
        case Kind::restore:
            // The size check fails once `bg_free` has run or if no snap came first.
            if (box_background.size() != box_bytes) throw std::logic_error("MAINE text-box background is absent");
            for (int r = 0; r < box_height; ++r)
                std::memcpy(page.data() + (box_y + r) * page_width + box_x, box_background.data() + r * box_width,
                            box_width);
            break;
        case Kind::bg_free:
            box_background.clear();
            box_background.shrink_to_fit();
            break;
        case Kind::show:
            shown_page = static_cast<std::uint32_t>(event.a) & 1;
            break;
        case Kind::access:
            access_page = static_cast<std::uint32_t>(event.a) & 1;
            break;
        case Kind::clear:
            std::fill(page.begin(), page.end(), 0);
            break;
        case Kind::copy_page: {
            const std::uint32_t target = static_cast<std::uint32_t>(event.a) & 1;
            // The other page is copied over `a`'s page, which then becomes the drawing page.
            pages[target] = pages[target ^ 1];
            access_page = target;
            break;
        }
        case Kind::text:
            glyph(event, false);
            break;
        case Kind::gaiji:
            glyph(event, true);
            break;
        case Kind::box_mask:
            box_mask(event.a);
            break;
        case Kind::pic_mask:
            pic_mask(event);
            break;
        case Kind::pic_copy:
            // The 320x200 rectangle at (a, b) goes from page 0 to page 1, and drawing continues on
            // page 1.
            rect_copy(0, 1, event.a, event.b, 320, 200, 0xFFFF);
            access_page = 1;
            break;
        case Kind::pi_free:
            picture = nullptr;
            break;
        case Kind::pi_load: {
            std::string name = event.text;
            // Upper-cased to match the asset keys; `at` throws std::out_of_range for an unknown
            // name.
            for (char& ch : name)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            picture = &assets->pictures.at(name);
            break;
        }
        case Kind::pi_palette:
            if (!picture) throw std::logic_error("MAINE palette slot is empty");
            palette = picture->palette;
            break;
        case Kind::pi_put:
            draw_picture(event.a, event.b, 0, 0xFFFF, true);
            break;
        case Kind::quarter:
            draw_picture(event.a, event.b, static_cast<std::uint32_t>(event.c), 0xFFFF, false);
            break;
        case Kind::clear_rect: {
            // Width c or height d below 1 draws nothing. The 64-bit bounds keep a + c from
            // overflowing before the clip.
            if (event.c < 1 || event.d < 1) break;
            // Only the part inside the page can change; clip instead of walking every coordinate.
            const std::int64_t x0 = std::max<std::int64_t>(event.a, 0);
            const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(event.a) + event.c, page_width);
            const std::int64_t y0 = std::max<std::int64_t>(event.b, 0);
            const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(event.b) + event.d, page_height);
            for (std::int64_t y = y0; y < y1; ++y)
                for (std::int64_t x = x0; x < x1; ++x) page[y * page_width + x] = 0;
            break;
        }
        case Kind::scroll:
            scroll = static_cast<std::uint32_t>(event.a);
            break;
        case Kind::measure:
        case Kind::bgm_control:
        case Kind::bgm_load:
        case Kind::se_begin:
        case Kind::se:
        case Kind::se_end:
            // Kept in arrival order without touching either page.
            recorded_events.push_back(event);
            break;
        default:
            break;  // egc_begin, egc_end, delay, wait, tone, fade and unknown kinds only count
    }
}

// Blends page 1 into page 0 inside the text box, whatever the drawing page. For box row r, pattern
// `box_masks[m][r % 4]` picks which columns are copied, so the five masks 0..4 give different
// amounts of page 1. Drawing continues on page 0.
void Canvas::box_mask(std::int32_t mask) {
    const auto m = static_cast<std::uint32_t>(mask);
    if (m > 4) throw std::invalid_argument("invalid MAINE box mask");
    for (int r = 0; r < box_height; ++r) {
        const std::uint16_t bits = box_masks[m][r % 4];
        const std::size_t base = static_cast<std::size_t>(box_y + r) * page_width + box_x;
        for (int k = 0; k < box_width; ++k)
            if (mask_column(bits, static_cast<std::uint64_t>(k))) pages[0][base + k] = pages[1][base + k];
    }
    access_page = 0;
}

// Writes quarter c of the loaded 640x400 picture to page 0 at (a, b), through picture mask d. c 1
// is the top right, 2 the bottom left, 3 the bottom right, and any other value the top left. Only
// pixels whose column passes `picture_masks[d][row % 4]` are written. The same rectangle is then
// copied to page 1. The scene ends showing page 0 and drawing on page 1.
void Canvas::pic_mask(const Event& event) {
    const auto mask = static_cast<std::uint32_t>(event.d);
    if (mask > 3) throw std::invalid_argument("invalid MAINE picture mask");
    if (!picture) throw std::logic_error("MAINE masked picture slot is empty");
    shown_page = 1;
    access_page = 0;
    if (picture->width != 640 || picture->height != 400) throw std::invalid_argument("invalid masked PI dimensions");
    if (picture->pixels.size() != page_bytes / 2) throw std::invalid_argument("invalid MAINE packed picture");
    const std::uint32_t sx = (event.c == 1 || event.c == 3) ? 320 : 0;
    const std::uint32_t sy = (event.c == 2 || event.c == 3) ? 200 : 0;
    for (std::uint32_t k = 0; k < 200; ++k) {
        const std::uint32_t y = static_cast<std::uint32_t>(event.b) + k;
        // Negative a or b turn into large unsigned values, so rows and columns outside 0..399 and
        // 0..639 are skipped, not wrapped.
        if (y > 399) continue;
        const std::uint16_t bits = picture_masks[mask][k % 4];
        for (std::uint32_t l = 0; l < 320; ++l) {
            const std::uint32_t x = static_cast<std::uint32_t>(event.a) + l;
            if (x > 639 || !mask_column(bits, l)) continue;
            pages[0][static_cast<std::size_t>(y) * page_width + x] = pixel_of(*picture, sx + l, sy + k);
        }
    }
    shown_page = 0;
    rect_copy(0, 1, event.a, event.b, 320, 200, 0xFFFF);
    access_page = 1;
}

void Canvas::rect_copy(std::uint32_t source_page, std::uint32_t destination_page, std::int32_t x, std::int32_t y,
                       std::uint32_t width, std::uint32_t height, std::uint32_t pattern) {
    if (source_page > 1 || destination_page > 1) throw std::invalid_argument("invalid MAINE page copy");
    if (width == 0 || height == 0) return;
    const Bytes& from = pages[source_page];
    Bytes& to = pages[destination_page];
    // Fast path: full pattern and a rectangle wholly on the page, copied row by row; copying a
    // page onto itself changes nothing.
    if (pattern == 0xFFFF && x >= 0 && y >= 0 && width <= static_cast<std::uint32_t>(page_width - std::min(x, page_width)) &&
        height <= static_cast<std::uint32_t>(page_height - std::min(y, page_height))) {
        if (source_page == destination_page) return;
        for (std::uint32_t j = 0; j < height; ++j) {
            const std::size_t at = static_cast<std::size_t>(y + j) * page_width + x;
            std::memcpy(to.data() + at, from.data() + at, width);
        }
        return;
    }
    // Clipped, patterned copy: only rows and columns inside the page are visited.
    const std::int64_t k0 = std::max<std::int64_t>(0, -static_cast<std::int64_t>(x));
    const std::int64_t k1 = std::min<std::int64_t>(width, static_cast<std::int64_t>(page_width) - x);
    const std::int64_t j0 = std::max<std::int64_t>(0, -static_cast<std::int64_t>(y));
    const std::int64_t j1 = std::min<std::int64_t>(height, static_cast<std::int64_t>(page_height) - y);
    for (std::int64_t j = j0; j < j1; ++j) {
        const std::size_t row = static_cast<std::size_t>(y + j) * page_width;
        for (std::int64_t k = k0; k < k1; ++k)
            if (mask_column(static_cast<std::uint16_t>(pattern), static_cast<std::uint64_t>(k)))
                to[row + static_cast<std::size_t>(x + k)] = from[row + static_cast<std::size_t>(x + k)];
    }
}

// Draws the whole loaded picture, or one 320x200 quarter of a 640x400 one, onto the drawing page
// at (x, y). Quarter numbering is the same as in `pic_mask`. Rows wrap around the page height,
// columns are clipped, and the pattern, when not 0xFFFF, is tested per destination column offset.
void Canvas::draw_picture(std::int32_t x, std::int32_t y, std::uint32_t quarter, std::uint32_t pattern, bool whole) {
    if (!picture) throw std::logic_error("MAINE picture slot is empty");
    const PiImage& pic = *picture;
    // Two pixels a byte: an odd pixel count would leave the last pixel without its byte.
    const std::uint64_t pixel_count = std::uint64_t{pic.width} * pic.height;
    if (pic.pixels.size() != pixel_count / 2 || pixel_count % 2 != 0)
        throw std::invalid_argument("invalid MAINE packed picture");
    std::uint32_t sx = 0;
    std::uint32_t sy = 0;
    std::uint32_t w = pic.width;
    std::uint32_t h = pic.height;
    if (!whole) {
        if (pic.width != 640 || pic.height != 400)
            throw std::invalid_argument("MAINE quarters require a 640x400 PI image");
        sx = (quarter == 1 || quarter == 3) ? 320 : 0;
        sy = (quarter == 2 || quarter == 3) ? 200 : 0;
        w = 320;
        h = 200;
    }
    // C++ `%` truncates toward zero: x 13 gives 8, x -13 gives -8.
    const std::int64_t left = x - x % 8;  // toward zero
    Bytes& page = pages[access_page];
    for (std::uint32_t i = 0; i < h; ++i) {
        // Wraps in both directions: y -1 lands on row page_height - 1.
        std::int64_t row = (static_cast<std::int64_t>(y) + i) % page_height;
        if (row < 0) row += page_height;
        std::uint8_t* out = page.data() + row * page_width;
        // Only the columns inside the page are visited.
        const std::int64_t first = std::max<std::int64_t>(0, -left);
        const std::int64_t last = std::min<std::int64_t>(w, page_width - left);
        if (pattern == 0xFFFF && pic.width % 2 == 0) {
            // Unmasked, with whole bytes per row: two pixels a byte, the left one in the high nibble.
            const std::uint8_t* source = pic.pixels.data() + (static_cast<std::size_t>(sy) + i) * (pic.width / 2);
            std::int64_t j = first;
            // An odd first source pixel is the low nibble of its byte, so it is written alone
            // before the byte pairs.
            if (j < last && ((sx + j) & 1) != 0) {
                out[left + j] = source[(sx + j) / 2] & 0x0F;
                ++j;
            }
            const std::uint8_t* pairs = source + (sx + j) / 2;
            std::uint8_t* target = out + left + j;
            const std::int64_t count = (last - j) / 2;
            for (std::int64_t k = 0; k < count; ++k) {
                target[2 * k] = static_cast<std::uint8_t>(pairs[k] >> 4);
                target[2 * k + 1] = static_cast<std::uint8_t>(pairs[k] & 0x0F);
            }
            j += 2 * count;
            // An odd count leaves one last pixel, the high nibble of the next byte.
            if (j < last) out[left + j] = static_cast<std::uint8_t>(source[(sx + j) / 2] >> 4);
            continue;
        }
        for (std::int64_t j = first; j < last; ++j) {
            if (pattern != 0xFFFF && !mask_column(static_cast<std::uint16_t>(pattern), static_cast<std::uint64_t>(j)))
                continue;
            out[left + j] = pixel_of(pic, sx + static_cast<std::uint32_t>(j), sy + i);
        }
    }
}

// `offset` is a byte of an 80-byte-wide one-bit plane, standing for 8 pixel bytes of the page. The
// pixels picked by `bits` take `colour`, and the others keep their byte. Offsets past the plane
// and an empty `bits` write nothing.
void Canvas::paint_byte(std::uint32_t offset, std::uint8_t bits, std::uint8_t colour) {
    if (offset >= plane_bytes || bits == 0) return;
    std::uint8_t* out = pages[access_page].data() + static_cast<std::size_t>(offset) * 8;
    const std::uint64_t ink = plane_lanes::spread(bits) * 0xFF;
    plane_lanes::store(out, (plane_lanes::load(out) & ~ink) | (ink & (colour * 0x0101010101010101ull)));
}

// Paints a string that may stop at a NUL. The pen is a plane byte offset starting at row y (masked
// to 0..1023) times 80, and `shift` carries the remaining pixel offset. Before each character,
// whole bytes of `shift` move the pen and the rest, 0..7, shifts the glyph row. Single-byte
// characters are 8 pixels wide and double-byte ones 16, e.g. x 13 starts at byte 1, bit 5, and the
// next 8-wide character again lands at bit 5 one byte on. A space only advances the pen.
void Canvas::draw_text(std::int32_t x, std::int32_t y, std::string_view sjis, std::uint32_t colour,
                       std::uint32_t effect) {
    text_effect = effect;
    const std::uint8_t ink = static_cast<std::uint8_t>(colour & 15);
    std::uint16_t pen = static_cast<std::uint16_t>((static_cast<std::uint32_t>(y) & 1023) * 80);
    // Truncated to 16 bits, so a negative x becomes a large offset; `pen` also wraps at 16 bits.
    std::uint32_t shift = static_cast<std::uint16_t>(x);
    std::size_t i = 0;
    while (i < sjis.size() && sjis[i] != '\0') {
        const auto b = static_cast<std::uint8_t>(sjis[i]);
        pen = static_cast<std::uint16_t>(pen + shift / 8);
        shift %= 8;
        const bool single = b <= 0x7F || (b >= 0xA0 && b <= 0xDF);
        if (single) {
            ++i;
            if (b != 0x20) {
                for (std::uint32_t r = 0; r < 16; ++r) {
                    // Rotated within 16 bits: the left extension of the effects lands in the next
                    // byte when the pen is byte-aligned, as on the machine.
                    const std::uint32_t w = effect_pattern(font.ank_row(b, r), effect, r) & 0xFFFF;
                    const std::uint32_t rotated = ((w >> shift) | (w << (16 - shift))) & 0xFFFF;
                    const std::uint32_t at = pen + 80u * r;
                    paint_byte(at, static_cast<std::uint8_t>(rotated & 0xFF), ink);
                    paint_byte(at + 1, static_cast<std::uint8_t>(rotated >> 8), ink);
                }
            }
            shift += 8;
            continue;
        }
        const std::uint8_t trail = i + 1 < sjis.size() ? static_cast<std::uint8_t>(sjis[i + 1]) : 0;
        const auto code = static_cast<std::uint16_t>((b << 8) | trail);
        for (std::uint32_t r = 0; r < 16; ++r) {
            const std::uint32_t w = effect_pattern(font.row(code, r), effect, r) & 0xFFFF;
            // Places the 16-pixel row in the top of 24 bits and moves it `shift` pixels right over
            // three bytes.
            const std::uint32_t spread = (w << 8) >> shift;
            const std::uint32_t at = pen + 80u * r;
            paint_byte(at, static_cast<std::uint8_t>(spread >> 16), ink);
            paint_byte(at + 1, static_cast<std::uint8_t>(spread >> 8), ink);
            paint_byte(at + 2, static_cast<std::uint8_t>(spread), ink);
        }
        shift += 16;
        // A lead byte with no trail draws with trail 0 and ends the string.
        if (trail == 0) break;  // the string ended inside the character
        i += 2;
    }
}

void Canvas::put_text(std::int32_t x, std::int32_t y, std::string_view sjis, std::uint32_t colour,
                      std::uint32_t effect) {
    // Both checks run before anything is painted, so a refused string leaves the page untouched.
    if (effect > 7) throw std::invalid_argument("unsupported graphics text effect");
    for (std::size_t i = 0; i < sjis.size() && sjis[i] != '\0'; ++i) {
        if (!is_lead(static_cast<std::uint8_t>(sjis[i]))) continue;
        if (i + 1 >= sjis.size() || sjis[i + 1] == '\0')
            throw std::invalid_argument("MAINE text has a truncated Shift-JIS character");
        ++i;
    }
    draw_text(x, y, sjis, colour, effect);
}

// The bank has at least a 32-byte header, and bytes 28..29 (little-endian) give the distance from
// there to the glyphs. Each glyph is 32 bytes: 16 rows of big-endian 16-bit words. With a header
// value of 0x100 and number 2, the glyph starts at 32 + 256 + 64 = 352. The check ensures all 32
// bytes exist before any are read.
void Canvas::draw_gaiji(std::uint16_t offset, std::uint32_t shift, std::uint32_t number, std::uint32_t colour) {
    const Bytes& bank = assets->gaiji;
    if (number >= 256 || bank.size() < 32) throw std::invalid_argument("invalid MAINE gaiji");
    const std::size_t start = 32 + static_cast<std::size_t>(bank[28] | (bank[29] << 8)) + 32 * number;
    if (start > bank.size() || bank.size() - start < 32) throw std::invalid_argument("truncated MAINE gaiji");
    const std::uint8_t ink = static_cast<std::uint8_t>(colour & 15);
    shift &= 7;
    for (std::uint32_t r = 0; r < 16; ++r) {
        const std::uint32_t w = (static_cast<std::uint32_t>(bank[start + 2 * r]) << 8) | bank[start + 2 * r + 1];
        const std::uint32_t spread = (w << 8) >> shift;
        const std::uint32_t at = offset + 80u * r;
        paint_byte(at, static_cast<std::uint8_t>(spread >> 16), ink);
        paint_byte(at + 1, static_cast<std::uint8_t>(spread >> 8), ink);
        paint_byte(at + 2, static_cast<std::uint8_t>(spread), ink);
    }
}

void Canvas::put_gaiji(std::int32_t x, std::int32_t y, std::string_view numbers, std::int32_t step,
                       std::uint32_t colour) {
    // Each character's byte value is a gaiji number, and NUL ends the list.
    std::uint16_t offset = static_cast<std::uint16_t>(static_cast<std::uint32_t>(y) * 80u);
    for (const char ch : numbers) {
        if (ch == '\0') break;
        const std::uint16_t pen = static_cast<std::uint16_t>(x);
        offset = static_cast<std::uint16_t>(offset + pen / 8);
        draw_gaiji(offset, pen % 8, static_cast<std::uint8_t>(ch), colour);
        // Positions build on each other: the next x is the remaining bit offset plus `step`. With
        // x 12 and step 16, the first glyph is one byte on at bit 4, and the next is two bytes
        // further, again at bit 4.
        x = static_cast<std::int32_t>(static_cast<std::uint32_t>(pen % 8) + static_cast<std::uint32_t>(step));
    }
}

void Canvas::glyph(const Event& event, bool gaiji) {
    if (!gaiji) {
        if (static_cast<std::uint32_t>(event.e) > 7) throw std::invalid_argument("unsupported graphics glyph effect");
        // The character code in c is split high byte first, so a double-byte code reaches
        // `draw_text` as lead then trail; a zero high byte draws nothing.
        const char text[2] = {static_cast<char>((event.c >> 8) & 0xFF), static_cast<char>(event.c & 0xFF)};
        draw_text(event.a, event.b, std::string_view(text, 2), static_cast<std::uint32_t>(event.d),
                  static_cast<std::uint32_t>(event.e));
        return;
    }
    if (static_cast<std::uint32_t>(event.c) > 255) throw std::invalid_argument("invalid MAINE gaiji");
    const auto pen = static_cast<std::uint16_t>(event.a);
    // For gaiji, a is the pixel x, b the pixel row and c the glyph number 0..255.
    const auto offset = static_cast<std::uint16_t>(static_cast<std::uint32_t>(event.b) * 80u + pen / 8);
    draw_gaiji(offset, pen % 8, static_cast<std::uint32_t>(event.c), static_cast<std::uint32_t>(event.d));
}

}  // namespace vesk::portable::cutscene
