/*
 * Runs the thick-laser pool one frame at a time and turns it into drawing commands. add and pull
 * copy the template, slot 0, into live slots 1 and 2. update moves each live slot through charge,
 * grow, hold and shrink with step_slot, and tests the player only while step_slot reports a
 * damaging state, setting player_hit. draws reads the same slots afterwards.
 */
#include "bosses/thick_lasers.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::laser {

namespace {

using motion::wrap;

void play(const SoundCallback& sound, std::uint16_t effect) {
    if (sound) sound(effect);
}

// Advances one live slot by a frame; true while it is wide enough to hurt (grow, hold, shrink).
bool step_slot(Slot& slot, const SoundCallback& sound) {
    // Charging counts on from the template's frame, while grow, hold and shrink restart at 1.
    // Growing adds step before the test, so the last step is clamped: max_width 20 with step 3
    // goes 1, 4, ..., 19, 22, then is set to 20. A slot freed by shrinking already returns false
    // on that frame.
    switch (slot.state) {
    case kCharge:
        if (slot.frame < slot.charge_frames) {
            slot.frame = wrap(slot.frame + 1);
        } else {
            slot.state = kGrow;
            play(sound, 6);
            slot.frame = 1;
        }
        break;
    case kGrow:
        slot.width = wrap(slot.width + slot.step);
        if (slot.width < slot.max_width) {
            slot.frame = wrap(slot.frame + 1);
        } else {
            slot.state = kHold;
            slot.width = slot.max_width;
            slot.frame = 1;
        }
        break;
    case kHold:
        if (slot.frame < slot.hold_frames) {
            slot.frame = wrap(slot.frame + 1);
        } else {
            slot.state = kShrink;
            slot.frame = 1;
        }
        break;
    case kShrink:
        slot.width = wrap(slot.width - slot.step);
        if (slot.width <= 1) slot.state = kFree;
        slot.frame = wrap(slot.frame + 1);
        break;
    default:
        break;
    }
    return slot.state >= kGrow && slot.state <= kShrink;
}

// Width 20 puts the top 160 subpixels below the origin and gives a reach of 320 − 80 = 240
// subpixels (15 pixels) on either side. Width 100 reaches 1600 − 256 = 1344, because the quarter
// is capped.
bool hits(const Slot& slot, motion::Point player) {
    const std::int16_t w = slot.width;
    const std::int16_t top = wrap(slot.origin.y + 8 * w);
    if (player.y < top) return false;
    const std::int16_t quarter = wrap(4 * w);
    const std::int16_t reach = wrap(16 * w - std::min<std::int16_t>(quarter, 256));
    const std::int16_t dx = wrap(player.x - slot.origin.x);
    return wrap(dx < 0 ? -dx : dx) <= reach;
}

Draw colour(int value) { return Draw{kSetColour, kColourMode, wrap(value), 0, 0, 0, 0, 0}; }
Draw circle(int x, int y, int radius) { return Draw{kCircle, 0, 0, wrap(x), wrap(y), 0, 0, wrap(radius)}; }
Draw rectangle(int x, int y, int x2, int y2) { return Draw{kRectangle, 0, 0, wrap(x), wrap(y), wrap(x2), wrap(y2), 0}; }

}  // namespace

// Only the state of the live slots is reset, because add and pull rewrite all their other fields.
void System::initialize() {
    slots[1].state = kFree;
    slots[2].state = kFree;
    Slot& pattern = slots[0];
    pattern.frame = 0;
    pattern.state = kCharge;
    pattern.width = 1;
    pattern.step = 1;
}

bool System::add(const SoundCallback& sound) {
    // Slot 1 is preferred. The new laser takes the template's state and frame, so after initialize
    // it starts charging from frame 0.
    Slot* free = slots[1].state == kFree ? &slots[1] : slots[2].state == kFree ? &slots[2] : nullptr;
    if (!free) return false;
    *free = slots[0];
    play(sound, 5);
    return true;
}

// Index 0 overwrites slot 1 and index 1 overwrites slot 2, even in mid-flight, with no sound.
void System::pull(unsigned index) {
    if (index > 1) throw std::out_of_range("thick laser slot");
    slots[index + 1] = slots[0];
}

void System::update(motion::Point player, const SoundCallback& sound) {
    for (std::size_t i = 1; i <= 2; ++i) {
        // The && skips the hit test for charging and free slots.
        if (step_slot(slots[i], sound) && hits(slots[i], player)) player_hit = 1;
    }
}

std::vector<Draw> System::draws() const {
    std::vector<Draw> list;
    for (std::size_t i = 1; i <= 2; ++i) {
        const Slot& slot = slots[i];
        const int x = (slot.origin.x >> 4) + 32;  // >> rounds toward minus infinity
        const int y = (slot.origin.y >> 4) + 16;
        if (slot.state == kCharge) {
            list.push_back(colour(15));
            list.push_back(Draw{kVerticalLine, 0, 0, wrap(x), wrap(y), 0, kBottomRow, 0});
            continue;
        }
        if (slot.state < kGrow || slot.state > kShrink) continue;
        const int w = slot.width;
        const int top = y + w;
        const int left = x - w;
        const int right = x + w;
        // The outer band B and the middle band C, in pixels from the edge.
        const int c = w >= 68 ? 16 : w / 4;
        const int b = w >= 68 ? 8 : c / 2;
        if (b != 0) {
            list.push_back(colour(slot.colour));
            list.push_back(circle(x, top, w));
            list.push_back(rectangle(left, top, left + b, kBottomRow));
            list.push_back(rectangle(right - b, top, right, kBottomRow));
        }
        if (c != 0) {
            list.push_back(colour(slot.colour + 1));
            list.push_back(circle(x, top, w - b));
            list.push_back(rectangle(left + b, top, left + c, kBottomRow));
            list.push_back(rectangle(right - c, top, right - b, kBottomRow));
        }
        list.push_back(colour(15));
        list.push_back(circle(x, top, w - c));
        list.push_back(rectangle(left + c, top, right - c, kBottomRow));
    }
    // The end marker is appended even when no slot is live.
    list.push_back(Draw{kEnd, 0, 0, 0, 0, 0, 0, 0});
    return list;
}

}  // namespace vesk::portable::laser
