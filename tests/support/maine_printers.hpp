#pragma once
// Test failure messages show MAINE event records as text instead of bytes. Include this in every
// test that compares such records, so that all see the same printer.

#include <ostream>

#include "maine/staff_roll.hpp"
#include "pc98/cutscene_scene.hpp"

namespace vesk::portable::cutscene {
inline void PrintTo(const Event& e, std::ostream* os) {
    *os << kind_name(e.kind) << "(" << e.a << ", " << e.b << ", " << e.c << ", " << e.d << ", " << e.e
        << (e.text.empty() ? "" : ", ") << e.text << ")";
}
}  // namespace vesk::portable::cutscene

namespace vesk::portable::staff {
inline void PrintTo(const Event& e, std::ostream* os) {
    *os << kind_name(e.kind) << "(" << e.a << ", " << e.b << ", " << e.c << ", " << e.d << (e.text.empty() ? "" : ", ")
        << e.text << ")";
}
}  // namespace vesk::portable::staff
