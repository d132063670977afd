/*
 * Builds a 256-entry lane table once, on the first call, and returns it; every later call shares
 * that array.
 */
#include "pc98/plane_lanes.hpp"

namespace vesk::portable::plane_lanes {

const std::array<std::uint64_t, 256>& table() {
    static const std::array<std::uint64_t, 256> lanes = [] {
        std::array<std::uint64_t, 256> t{};
        for (unsigned bits = 0; bits < 256; ++bits) {
            std::uint8_t bytes[8];
            for (unsigned k = 0; k < 8; ++k) bytes[k] = static_cast<std::uint8_t>((bits >> (7 - k)) & 1);
            // memcpy puts byte k at memory offset k whatever the byte order.
            std::memcpy(&t[bits], bytes, 8);
        }
        return t;
    }();
    return lanes;
}

}  // namespace vesk::portable::plane_lanes
