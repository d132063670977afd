#pragma once
// The logo and title pictures and sheets that OP shows first.

#include <array>

#include "app/main.hpp"
#include "data/pi_image.hpp"

namespace vesk::portable::op_startup {

struct Assets {
    PiImage logo;                       // "QIM00.PI"
    PiImage title;                      // "OP1.PI"
    std::array<PiImage, 6> slides;      // slide k is "OP(5 - k)B.PI"
    std::array<Bytes, 4> sheets;        // "QIM02.BFT", "QIM04.BFT", "QIM01.BFT", "QIM03.BFT"

    bool operator==(const Assets&) const = default;
};

}  // namespace vesk::portable::op_startup
