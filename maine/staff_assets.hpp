#pragma once
// What the staff roll draws with: its pictures and its sheets, by file name.

#include <map>
#include <string>

#include "app/main.hpp"
#include "data/pi_image.hpp"

namespace vesk::portable::staff {

struct Assets {
    std::map<std::string, PiImage> pictures;  // "SFF1.PI", "SFF2.PI"
    std::map<std::string, Bytes> sheets;      // "SFF1.CDG", "SFF1B.CDG" .. "SFF9.CDG", "SFF9B.CDG"

    bool operator==(const Assets&) const = default;
};

}  // namespace vesk::portable::staff
