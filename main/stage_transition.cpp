/*
 * This file steps the end-of-stage sequences one call per frame, and the overlay that covers or
 * uncovers the playfield text. Every departure call that runs sends a tone-60 event. At frame 0 it
 * adds graze_amount into graze_total and may hold in `waiting` until `wait` is false. Frame 416
 * triggers covering, and for the normal departure frame 488 asks for the next stage. The final and
 * Extra forms instead return true at 416. update_overlay turns the overlay's mode and counter into
 * text writes, dissolving on every eighth count and filling the area when a count ends.
 */
#include "main/stage_transition.hpp"

namespace vesk::portable::transition {

namespace {

constexpr std::int16_t kCoverFrame = 416;
constexpr std::int16_t kNextStageFrame = 488;

void send(const EventCallback& callback, std::uint32_t kind, std::uint32_t value) {
    if (callback) callback(Event{kind, value});
}

void advance(Departure& d) {
    d.frame = motion::wrap(d.frame + 1);
    // Every advancing frame puts `position` back to kNoTarget.
    d.position = kNoTarget;
}

void dim(Departure& d, const EventCallback& callback) {
    d.tone_changed = 1;
    d.tone = 60;
    send(callback, 0, 60);
}

void fill(std::vector<Text>& out, std::uint32_t attribute) {
    // 23 rows by 48 columns (4 to 51), one full character each.
    out.reserve(23 * 48);
    for (std::int32_t row = 1; row <= 23; ++row)
        for (std::int32_t column = 4; column <= 51; ++column) out.push_back({0, column, row, 0x20, attribute});
}

void dissolve(std::vector<Text>& out, unsigned n) {
    out.reserve(23 * 24);
    // Later steps use lower characters. For example, n = 8 gives 63 and n = 64 gives 56. Only even
    // columns from 4 to 50 are written, 24 per row.
    const std::uint32_t character = 64 - n / 8;
    for (std::int32_t row = 1; row <= 23; ++row)
        for (std::int32_t column = 4; column <= 50; column += 2) out.push_back({1, column, row, character, 1});
}

}  // namespace

void update_departure(Departure& d, Overlay& overlay, bool wait, const EventCallback& callback) {
    if (d.waiting) {
        if (wait) return;
        d.waiting = false;
        send(callback, 2, 0);
        advance(d);
        return;
    }
    dim(d, callback);
    // Frame 0 sends graze (event 1), then either holds or sends the clear bonus (event 2). While
    // held, frame stays 0 until a call with `wait` false sends event 2 and advances.
    if (d.frame == 0) {
        d.graze_total = static_cast<std::uint16_t>(d.graze_total + d.graze_amount);
        send(callback, 1, 0);
        if (wait) {
            d.waiting = true;
            return;
        }
        send(callback, 2, 0);
    }
    if (d.frame == kCoverFrame) {
        // Only the mode is set. The counter keeps its value, and update_overlay counts down from
        // it.
        overlay.mode = 2;
        send(callback, 3, 10);
    }
    // Both next-stage bytes go up by one together, the index and the digit.
    if (d.frame == kNextStageFrame) {
        d.step = 2;
        ++d.next_stage[0];
        ++d.next_stage[1];
        send(callback, 4, 0);
        send(callback, 5, 1);
    }
    advance(d);
}

bool update_final_departure(Departure& d, const EventCallback& callback) {
    dim(d, callback);
    if (d.frame == 0) {
        d.graze_total = static_cast<std::uint16_t>(d.graze_total + d.graze_amount);
        send(callback, 6, 0);
        advance(d);
        return false;
    }
    // Frame 416 returns before advancing, so every later call stays on 416 and returns true again.
    if (d.frame == kCoverFrame) {
        send(callback, 7, 0);
        return true;
    }
    advance(d);
    return false;
}

bool update_extra_departure(Departure& d, bool wait, const EventCallback& callback) {
    if (d.waiting) {
        if (wait) return false;
        d.waiting = false;
        send(callback, 6, 0);
        d.frame = motion::wrap(d.frame + 1);  // position kept: the next advancing call resets it
        return false;
    }
    dim(d, callback);
    if (d.frame == 0) {
        d.graze_total = static_cast<std::uint16_t>(d.graze_total + d.graze_amount);
        send(callback, 1, 0);
        if (wait) {
            d.waiting = true;
            return false;
        }
        send(callback, 6, 0);
        // Setting frame 1 directly, instead of calling advance, leaves `position` unchanged for
        // this frame.
        d.frame = 1;
        return false;
    }
    if (d.frame == kCoverFrame) {
        send(callback, 8, 0);
        return true;
    }
    advance(d);
    return false;
}

std::vector<Text> update_overlay(Overlay& overlay) {
    std::vector<Text> out;
    if (overlay.mode == 1) {
        const unsigned c = overlay.counter;
        // Counts 0 to 71 step up, with dissolves at 8, 16, up to 64. The call that sees 72 fills
        // with attribute 0xE1 and leaves mode 3.
        if (c > 71) {
            fill(out, 0xE1);
            overlay.mode = 3;
            return out;
        }
        if (c != 0 && c % 8 == 0) dissolve(out, c);
        overlay.counter = static_cast<std::uint8_t>(c + 1);
    } else if (overlay.mode == 2) {
        if (overlay.counter == 0) {
            fill(out, 5);
            overlay.mode = 0;
            return out;
        }
        // Counting down from the stored counter, the call that finds 0 fills with attribute 5 and
        // returns to mode 0 (idle).
        const unsigned n = --overlay.counter;
        if (n != 0 && n % 8 == 0) dissolve(out, n);
    }
    return out;
}

}  // namespace vesk::portable::transition
