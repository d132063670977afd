/*
 * Builds the two record lists for an Extra dialogue; `begin` reads only its argument, while
 * `finish` also reads and raises `count`, so its boss sheet depends on how often it has run.
 */
#include "bosses/extra_dialog.hpp"

namespace vesk::portable::extra_dialog {

std::vector<Resource> Resources::begin(unsigned character) const {
    return {Resource{Resource::release, 0, {}},
            Resource{Resource::load_sheet, 2, character == 0 ? "KAO0.cd2" : "KAO1.cd2"}};
}

std::vector<Resource> Resources::finish(unsigned character) {
    std::vector<Resource> list;
    // Nine releases and two loads.
    list.reserve(11);
    for (std::int32_t slot = 2; slot <= 10; ++slot) list.push_back(Resource{Resource::release, slot, {}});
    list.push_back(Resource{Resource::load_sheet, 8, count == 0 ? "bss7.cd2" : "bss8.cd2"});
    list.push_back(Resource{Resource::load_picture, 0, character == 0 ? "bb0.cdg" : "bb1.cdg"});
    // Raised after the sheet choice, so the first call still sees 0.
    count = static_cast<std::uint8_t>(count + 1);
    return list;
}

}  // namespace vesk::portable::extra_dialog
