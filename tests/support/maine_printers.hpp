#pragma once
// Test failure messages show MAINE event records as text instead of bytes. Include this in every
// test that compares such records, so that all see the same printer.

#include <ostream>

#include "maine/registration.hpp"
#include "maine/staff_roll.hpp"
#include "pc98/cutscene_scene.hpp"
#include "pc98/maine_animation.hpp"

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

namespace vesk::portable::registration {
inline void PrintTo(const Event& e, std::ostream* os) {
    *os << kind_name(e.kind) << "(" << e.a << ", " << e.b << ", " << e.c << ", " << e.d << (e.text.empty() ? "" : ", ")
        << e.text << (e.bytes.empty() ? "" : ", section") << ")";
}
}  // namespace vesk::portable::registration

namespace vesk::portable::maine {
inline void PrintTo(const Request& r, std::ostream* os) {
    *os << kind_name(r.kind) << "(" << r.values[0] << ", " << r.values[1] << ", " << r.values[2] << ", " << r.values[3]
        << ", " << r.values[4] << (r.text.empty() ? "" : ", ") << r.text << ")";
}
}  // namespace vesk::portable::maine
