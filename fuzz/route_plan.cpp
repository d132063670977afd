// Fuzzes the natural route's plan reader: only its own refusals may escape, and an accepted plan
// holds only values inside the ranges it admits.

#include "diagnostics/checks/natural_route.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const vesk::portable::natural_route::Plan plan = vesk::portable::natural_route::parse_plan(text, true);
        if (plan.rank > 3 || plan.character > 1 || plan.tick_budget < 1 || plan.tick_budget > 500000 ||
            plan.render_cost > 1 || plan.extra > 1 || plan.shot_type > 1 || plan.pilot > 1) {
            __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
