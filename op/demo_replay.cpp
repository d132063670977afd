/*
 * Drives the title's idle demo. Replay keeps one recording as two 4000-byte banks and, for each
 * frame, returns either the live input or that frame's byte from each bank. host_input turns a
 * recorded byte into the host word, Idle counts quiet menu refreshes toward 640, and Fade lowers a
 * palette level one step every delay refreshes.
 */
#include "op/demo_replay.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::demo {

std::string Replay::filename(unsigned number) {
    if (number < 1 || number > 4) {
        throw std::invalid_argument("VESK demo number");
    }
    return "DEMO" + std::to_string(number) + ".REC";
}

Replay::Replay(Bytes recording) : bytes_(std::move(recording)) {
    if (bytes_.size() != 2 * bank_size) {
        throw std::invalid_argument("VESK replay needs two 4000-byte banks");
    }
}

Sample Replay::sample(std::uint16_t frame, std::uint16_t live_input, std::uint8_t extra) const {
    if (live_input != 0) {
        return Sample{live_input, extra, false, true};
    }
    if (frame >= bank_size) {
        throw std::out_of_range("VESK replay frame outside its banks");
    }
    // Frames from 3996 on are still read but marked as ended.
    return Sample{bytes_[frame], bytes_[bank_size + frame], true, frame > last_played_frame};
}

std::uint16_t host_input(std::uint8_t key) {
    // Example: 0x3F keeps 0x2F and moves bit 4 to 0x800, giving 0x82F.
    const unsigned kept = key & 0x2Fu;
    const unsigned moved = (key & 0x10u) != 0 ? 0x800u : 0u;
    return static_cast<std::uint16_t>(kept | moved);
}

bool Idle::tick(bool blocked, std::uint16_t input) {
    if (!blocked && count >= threshold) {
        return true;
    }
    // Counting through uint16 wraps 32767 to -32768 instead of overflowing.
    count = input != 0 ? std::int16_t{0} : static_cast<std::int16_t>(static_cast<std::uint16_t>(count) + 1u);
    return false;
}

Fade::Fade(std::uint32_t refreshes, StepCallback step_callback, LevelCallback level_callback)
    : delay((refreshes & 0x8000u) != 0 ? 0 : refreshes & 0xFFFFu),
      on_step(std::move(step_callback)),
      on_level(std::move(level_callback)) {
    if (on_level) {
        on_level(0, level);
    }
}

void Fade::advance() {
    if (step == last_step) {
        return;
    }
    countdown -= 1;
    frames += 1;
    if (countdown != 0) {
        return;
    }
    // Because countdown starts at 1, the first advance moves step from -1 to 0 without lowering
    // the level, so it stays 100. Each later step lowers it by 6. The step from 16 to 17 reaches
    // -2, reports it, then clamps it and reports 0.
    do {
        if (step >= 0) {
            level = static_cast<std::int16_t>(level - 6);
            if (on_level) {
                on_level(frames, level);
            }
            if (level < 0) {
                level = 0;
                if (on_level) {
                    on_level(frames, 0);
                }
            }
        }
        step += 1;
        countdown = static_cast<std::int32_t>(delay);
        if (on_step) {
            on_step(frames, level);
        }
    } while (delay == 0 && step != last_step);
}

}  // namespace vesk::portable::demo
