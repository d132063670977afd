/*
 * Sorts an exception by its dynamic type and then matches its message, exactly or by prefix,
 * against the lists for that type. Fuzz targets call known_player_failure from their catch blocks
 * and trap when it returns false. An out_of_range or invalid_argument whose message is not listed
 * returns false straight away rather than trying the other branches. A std::range_error or other
 * runtime_error subclass is judged by the runtime_error list.
 */
#pragma once
// The failures the music and effect players name for bad song or EFC data: a fuzz target that
// meets any other exception has found a fault.

#include <stdexcept>
#include <string_view>

namespace vesk::fuzz {

// substr(0, n) clamps to the text's length and never throws, so a text shorter than the prefix
// yields a shorter, unequal piece; an empty prefix matches every text.
inline bool has_prefix(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

inline bool known_player_failure(const std::exception& e) {
    const std::string_view m = e.what();
    if (dynamic_cast<const std::out_of_range*>(&e) != nullptr) {
        // Prefixed messages carry a variable tail such as an offset; the two library prefixes are
        // the bounds-check messages libstdc++ gives from at() on a std::array or a std::vector.
        return has_prefix(m, "PMD music read at ") || has_prefix(m, "PMD EFC read at ") || has_prefix(m, "array::at") ||
               has_prefix(m, "vector::_M_range_check") || m == "PMD built-in SSG effect" ||
               m == "musical FM voice not present" || m == "PMD EFC voice not present" ||
               m == "PMD FM effect index/resource";
    }
    if (dynamic_cast<const std::invalid_argument*>(&e) != nullptr) {
        return has_prefix(m, "unrecovered PMD command ") || has_prefix(m, "unrecovered musical FM command ") ||
               has_prefix(m, "unrecovered PMD EFC command ") || m == "PMD26 has no random gate command" ||
               m == "unrecovered PMD extended command" || m == "unrecovered external musical voice bank" ||
               m == "musical FM zero slide duration" || m == "unrecovered musical FM LFO shape" ||
               m == "SSG zero portamento duration" || m == "PMD EFC zero portamento duration";
    }
    if (dynamic_cast<const std::runtime_error*>(&e) != nullptr) {
        return m == "PMD command loop exhausted" || m == "PMD rhythm command loop exhausted" ||
               m == "PMD EFC command loop exhausted" || m == "PMD EFC voice search exhausted";
    }
    // Any other type, such as a bare std::exception or logic_error, counts as unknown.
    return false;
}


}  // namespace vesk::fuzz
