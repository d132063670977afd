#include "maine/cutscene_script.hpp"

#include <stdexcept>

namespace vesk::portable::cutscene {

std::string script_name(std::uint32_t character, std::uint32_t shot_type, bool flag) {
    if (character > 1 || shot_type > 1) throw std::invalid_argument("invalid MAINE character/shot route");
    std::string name = "_ED000.TXT";
    name[3] = static_cast<char>('0' + character);
    name[4] = static_cast<char>('0' + shot_type);
    name[5] = flag ? '1' : '0';
    return name;
}

}  // namespace vesk::portable::cutscene
