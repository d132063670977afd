#include "op/demo_replay.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::demo {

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
    return Sample{bytes_[frame], bytes_[bank_size + frame], true, frame > last_played_frame};
}

std::uint16_t host_input(std::uint8_t key) {
    const unsigned kept = key & 0x2Fu;
    const unsigned moved = (key & 0x10u) != 0 ? 0x800u : 0u;
    return static_cast<std::uint16_t>(kept | moved);
}

}  // namespace vesk::portable::demo
