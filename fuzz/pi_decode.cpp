// Fuzzes the PI decoder. Only its own failures may come out, each with one of its messages, and
// a decoded picture must have the size its header gives.

#include "data/pi_image.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

bool known_message(std::string_view message) {
    for (const char* known : {"truncated PI data", "PI magic missing", "unsupported PI planes",
                              "unsupported PI dimensions", "PI image lacks an embedded palette",
                              "PI literal exceeds image", "PI run length too large", "PI run exceeds image"}) {
        if (message == known) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vesk::portable::Bytes file(data, data + size);
    try {
        const vesk::portable::PiImage image = vesk::portable::decode_pi(file);
        if (image.width < 4 || image.width % 2 != 0 || image.height == 0 ||
            image.pixels.size() != std::size_t{image.width} / 2 * image.height) {
            __builtin_trap();
        }
    } catch (const std::runtime_error& e) {
        if (!known_message(e.what())) __builtin_trap();
    }
    return 0;
}
