/*
 * Draws the OP title and option menus, the character and shot-type choices and the MAIN handoff
 * placeholder as frames. Each drawing starts from background_frame of its PI picture, then places
 * sheet images, filled rectangles and 5x7 letters in palette indices through the shared drawing
 * helpers. The menu and character screens check picture and sheet sizes, counts and cursor ranges
 * with require_view before drawing.
 */
#include "frontend/view_render.hpp"

#include "frontend/view_draw.hpp"
#include "frontend/view_state.hpp"

#include <stdexcept>

namespace vesk::portable {

namespace {

// The selection screen's K: the shared glyph table holds no K, so its one use draws this shape.
constexpr std::array<std::uint8_t, 7> screens_k_glyph{0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11};

// Text in 5x7 letters at twice their size, 12 px a letter; a letter without a shape leaves a gap.
void screens_text(Frame& frame, const PiImage& picture, const char* text, int x, int y, unsigned index,
                  bool own_k = false) {
    // The text must be NUL-terminated; letters advance 12 px, a 10 px letter and a 2 px gap.
    for (int n = 0; text[n] != '\0'; ++n) {
        const std::array<std::uint8_t, 7> rows =
            own_k && text[n] == 'K' ? screens_k_glyph : glyph(text[n]);
        const int left = x + 12 * n;
        for (int r = 0; r < 7; ++r) {
            for (int k = 0; k < 5; ++k) {
                // Bit 4 is the leftmost column, and each set bit fills a 2x2 block.
                if ((rows[r] >> (4 - k)) & 1) fill_rect(frame, picture, left + 2 * k, y + 2 * r, 2, 2, index);
            }
        }
    }
}

bool screens_sheet_is(const CdgSheet& sheet, std::uint32_t width, std::uint32_t height) {
    return sheet.width == width && sheet.height == height;
}

}  // namespace

Frame render_menu(const PiImage& picture, const CdgSheet& sft1, const CdgSheet& sft2, const CdgSheet& car,
                  const menu::State& menu) {
    // The title menu is drawn unless the option menu is open.
    if (!menu.in_options) {
        require_view(picture.width == 640 && picture.height == 400, "OP1.PI is not a 640x400 title background");
        require_view(screens_sheet_is(sft2, 96, 16) && sft2.count > 5, "SFT2.CD2 lacks main-menu labels");
        require_view(screens_sheet_is(car, 32, 16) && car.count > 1, "CAR.CD2 lacks menu cursors");
        require_view(menu.cursor < 6, "main-menu selection out of range");
        Frame frame = background_frame(picture);
        // Six labels sit 20 px apart from y 224: the cursor row in index 8, an unavailable Extra
        // in 12, the rest in 1.
        for (unsigned i = 0; i < 6; ++i) {
            unsigned index = 1;
            if (i == menu.cursor) {
                index = 8;
            } else if (i == menu::item_extra && !menu.extra_available) {
                index = 12;
            }
            put_monochrome(frame, picture, sft2, i, 272, static_cast<int>(224 + 20 * i), index);
        }
        // The cursor pair brackets the label: CAR image 0 at x 256 and image 1 at x 352.
        const int y = 224 + 20 * menu.cursor;
        put_combined(frame, picture, car, 0, 256, y);
        put_combined(frame, picture, car, 1, 352, y);
        return frame;
    }

    require_view(menu.cursor < 8, "option-menu selection out of range");
    require_view(sft1.layout == CdgSheet::kMask && screens_sheet_is(sft1, 96, 16) && sft1.count > 9,
                 "SFT1.CD2 lacks option numerals");
    require_view(sft2.count > 23, "SFT2.CD2 lacks option labels");
    Frame frame = background_frame(picture);
    const menu::Options& o = menu.options;
    const auto line = [&](unsigned n, const CdgSheet& sheet, unsigned image, int x, int y) {
        put_monochrome(frame, picture, sheet, image, x, y, n == menu.cursor ? 8u : 1u);
    };
    line(0, sft2, 6, 224, 224);
    // The rank picks label 11 + rank, so rank 0 shows image 11.
    line(0, sft2, 11u + o.rank, 320, 224);
    line(1, sft2, 7, 224, 240);
    // The SFT1 image is the value itself, so lives and bombs index the numerals directly.
    line(1, sft1, o.lives, 320, 240);
    line(2, sft2, 8, 224, 256);
    line(2, sft1, o.bombs, 320, 256);
    line(3, sft2, 9, 224, 272);
    // BGM 0 shows label 18, and BGM 1 and 2 show 15 and 16.
    line(3, sft2, o.bgm == 0 ? 18u : 14u + o.bgm, 320, 272);
    line(4, sft2, 10, 224, 288);
    // SE 0 shows label 18, SE 1 shows 20 and SE 2 shows 19.
    line(4, sft2, o.se == 0 ? 18u : 21u - o.se, 320, 288);
    // Turbo 0 shows label 23 and turbo 1 shows 22.
    line(5, sft2, 23u - o.turbo, 272, 304);
    line(6, sft2, 21, 272, 320);
    line(7, sft2, 5, 272, 340);
    // Rows 0 to 6 step 16 px from 224; row 7 sits at 340, 4 px below the next step, matching its
    // label.
    const int y = menu.cursor == 7 ? 340 : 224 + 16 * menu.cursor;
    // Rows 0 to 4 hold a label and a value, so the cursors stand wider (224 and 384) than for rows
    // 5 to 7 (256 and 352).
    put_combined(frame, picture, car, 0, menu.cursor < 5 ? 224 : 256, y);
    put_combined(frame, picture, car, 1, menu.cursor < 5 ? 384 : 352, y);
    return frame;
}

Frame render_character_selection(const PiImage& picture, const CdgSheet& sl, const selection::State& selection) {
    require_view(picture.width == 640 && picture.height == 400, "SLB1.PI is not a 640x400 selection background");
    require_view(screens_sheet_is(sl, 256, 244) && sl.count > 1, "SL.CD2 lacks character portraits");
    Frame frame = background_frame(picture);
    // Any non-zero character counts as the second.
    const bool second = selection.character != application::Playchar{0};
    const unsigned p = second ? 1 : 0;
    // The chosen portrait is drawn 8 px up and left of the other's place, at y 44 against 52.
    put_opaque(frame, picture, sl, p, second ? 328 : 40, 44);
    const int other = second ? 48 : 336;
    put_opaque(frame, picture, sl, 1 - p, other, 52);
    // A checkerboard of index-1 pixels, shifted by row parity, dims every other pixel of the other
    // 256x244 portrait.
    for (int y = 52; y < 296; ++y) {
        for (int x = other + (y % 2); x < other + 256; x += 2) put_indexed_pixel(frame, picture, x, y, 0, 0, 1);
    }
    // Two 8 px strips to the right of and below the chosen portrait form its drop shadow. For the
    // first character the right strip covers x 296 to 303 and the bottom strip covers y 288 to
    // 295.
    fill_rect(frame, picture, second ? 584 : 296, 52, 8, 244, 1);
    fill_rect(frame, picture, second ? 336 : 48, 288, 256, 8, 1);
    fill_rect(frame, picture, 80, 312, 200, 64, 2);
    fill_rect(frame, picture, 368, 312, 200, 64, 2);
    // The chosen name shows in index 15 and the other in index 3.
    screens_text(frame, picture, "TARIN", 132, 332, second ? 3 : 15);
    screens_text(frame, picture, "KESSLA", 414, 332, second ? 15 : 3, true);
    screens_text(frame, picture, "SELECT PLAYER", 230, 16, 15);
    return frame;
}

// Unlike the character screen, this one makes no size checks.
Frame render_shot_selection(const PiImage& picture, const CdgSheet& sl, const selection::State& selection) {
    Frame frame = background_frame(picture);
    const application::Playchar p = selection.character;
    put_opaque(frame, picture, sl, p != application::Playchar{0} ? 1 : 0, 184, 44);
    fill_rect(frame, picture, 440, 52, 8, 244, 1);
    fill_rect(frame, picture, 192, 288, 256, 8, 1);
    screens_text(frame, picture, "SELECT SHOT TYPE", 230, 16, 15);
    for (int t = 0; t < 2; ++t) {
        // Each type plate gets a shadow 8 px right and down before the plate itself.
        fill_rect(frame, picture, 328, 320 + 24 * t, 192, 24, 1);
        fill_rect(frame, picture, 320, 312 + 24 * t, 192, 24, 2);
        const application::ShotType type{static_cast<std::uint8_t>(t)};
        unsigned index = 3;
        // Unavailability wins over selection, so an unavailable selected type still shows in index
        // 12.
        if (!selection.available(p, type)) {
            index = 12;
        } else if (type == selection.shot) {
            index = 15;
        }
        screens_text(frame, picture, t == 0 ? "TYPE A" : "TYPE B", 372, 317 + 24 * t, index);
    }
    return frame;
}

Frame handoff_placeholder(const PiImage& slb1, const CdgSheet& sl, application::Playchar playchar) {
    Frame frame = background_frame(slb1);
    put_opaque(frame, slb1, sl, playchar != application::Playchar{0} ? 1 : 0, 192, 52);
    fill_rect(frame, slb1, 128, 320, 384, 48, 2);
    screens_text(frame, slb1, "MAIN HANDOFF READY", 200, 330, 15);
    return frame;
}

}  // namespace vesk::portable
