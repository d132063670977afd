#pragma once
// Readable sequencer events for test messages: "part 0 note 0x40 at 29 [48]".

#include <cstdio>
#include <ostream>
#include <string>

#include "sound/pmd_sequence.hpp"

namespace vesk::portable::pmd {

inline std::string describe(const Event& e) {
    char head[64];
    std::snprintf(head, sizeof head, "part %u %s 0x%02X at %u [", static_cast<unsigned>(e.part), kind_name(e.kind),
                  static_cast<unsigned>(e.byte), static_cast<unsigned>(e.position));
    std::string text = head;
    for (std::size_t i = 0; i < e.payload.size(); ++i) text += (i != 0 ? " " : "") + std::to_string(e.payload[i]);
    return text + "]";
}

// gtest prints events with this.
inline void PrintTo(const Event& e, std::ostream* os) { *os << describe(e); }

}  // namespace vesk::portable::pmd
