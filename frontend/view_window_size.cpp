/*
 * Works out where the window opens and where the picture sits in its client area, as integer
 * arithmetic on rectangles. `opening_window` asks `preferred_client` for the scaled size, falls
 * back to the largest 8:5 client that fits the work area less the frame, and centres the result.
 * `inside` pulls a window back onto a work area, and `picture_rect` fits the picture into a client
 * area. The last two each shrink to fit, then centre or clamp.
 */
#include "frontend/view_window_size.hpp"

#include <algorithm>

namespace vesk::portable::window_size {

namespace ww = win32_window;

namespace {

std::int32_t width_of(const ww::Rect& r) { return r.right - r.left; }
std::int32_t height_of(const ww::Rect& r) { return r.bottom - r.top; }

// A rectangle of `size` centred in `area` (rounded towards its top-left).
ww::Rect centred(const ww::Rect& area, Size size) {
    const std::int32_t left = area.left + (width_of(area) - size.width) / 2;
    const std::int32_t top = area.top + (height_of(area) - size.height) / 2;
    return ww::Rect{left, top, left + size.width, top + size.height};
}

}  // namespace

Size preferred_client(std::uint32_t dpi) {
    // 1280 * dpi / 96 in whole multiples of 640 is dpi / 48 of them.
    const std::int32_t k = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::min<std::uint32_t>(dpi / 48, 64)));
    return Size{picture_width * k, picture_height * k};
}

ww::Rect opening_window(const ww::Rect& work, const Frame& frame, std::uint32_t dpi) {
    Size client = preferred_client(dpi);
    const std::int32_t room_width = width_of(work) - frame.width();
    const std::int32_t room_height = height_of(work) - frame.height();
    if (client.width > room_width || client.height > room_height) {
        // For example, 1000x700 of room gives min(125, 140) = 125 and so a 1000x625 client. With
        // no room, or negative room, n is still 1 (8x5).
        const std::int32_t n = std::max(1, std::min(room_width / 8, room_height / 5));
        client = Size{8 * n, 5 * n};
    }
    return centred(work, Size{client.width + frame.width(), client.height + frame.height()});
}

ww::Rect inside(const ww::Rect& window, const ww::Rect& work) {
    const std::int32_t width = std::min(width_of(window), width_of(work));
    const std::int32_t height = std::min(height_of(window), height_of(work));
    // The upper bound is never below the lower one, because width was already cut to the work
    // area's width.
    const std::int32_t left = std::clamp(window.left, work.left, work.right - width);
    const std::int32_t top = std::clamp(window.top, work.top, work.bottom - height);
    return ww::Rect{left, top, left + width, top + height};
}

ww::Rect picture_rect(Size client, bool integer_scale) {
    const ww::Rect area{0, 0, client.width, client.height};
    if (integer_scale) {
        // A 1919x1200 client gives min(2, 3) = 2, that is 1280x800. A client smaller than 640x400
        // still gets k = 1, so `centred` returns negative offsets and the picture is clipped.
        const std::int32_t k =
            std::max(1, std::min(client.width / picture_width, client.height / picture_height));
        return centred(area, Size{picture_width * k, picture_height * k});
    }
    // Wider than 8:5: the height decides; else the width does.
    const std::int64_t width = client.width;
    const std::int64_t height = client.height;
    // The products are 64-bit so that large clients cannot overflow. For 1920x1080, 768000 >
    // 691200, so the width becomes 1080*640/400 = 1728, placed at left 96.
    if (width * picture_height > height * picture_width) {
        return centred(area, Size{static_cast<std::int32_t>(height * picture_width / picture_height), client.height});
    }
    return centred(area, Size{client.width, static_cast<std::int32_t>(width * picture_height / picture_width)});
}

}  // namespace vesk::portable::window_size
