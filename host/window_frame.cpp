#include "host/window_frame.hpp"

#include <algorithm>

namespace vesk::portable::window_frame {

namespace ww = win32_window;

namespace {

Placing fitted(const ww::Rect& outer, const ww::Rect& frame, bool move, bool size) {
    return Placing{outer, std::max(1, outer.right - outer.left - frame.left - frame.right),
                   std::max(1, outer.bottom - outer.top - frame.top - frame.bottom), move, size};
}

}  // namespace

Placing ask(Kept& kept, const ww::Rect& outer, bool move, bool size, const std::optional<ww::Rect>& frame) {
    if (frame) {
        kept = Kept{};
        return fitted(outer, *frame, move, size);
    }
    // The frame is told once for all the asks before it: the last rectangle counts, moved or sized
    // as any of them asked.
    const bool waited = kept.waiting;
    kept = Kept{outer, move || (waited && kept.move), size || (waited && kept.size), true};
    return fitted(outer, ww::Rect{}, move, size);
}

std::optional<Placing> told(Kept& kept, const ww::Rect& frame) {
    if (!kept.waiting || frame == ww::Rect{}) return std::nullopt;
    const Kept k = kept;
    kept = Kept{};
    return fitted(k.outer, frame, k.move, k.size);
}

}  // namespace vesk::portable::window_frame
