/*
 * Wraps the inline circle walk behind a std::function sink, rejecting an empty sink first.
 */
#include "pc98/grcg_raster.hpp"

namespace vesk::portable::grcg {

void circlefill(motion::Point centre, std::uint16_t radius, const std::function<void(const Request&)>& sink) {
    if (!sink) throw std::bad_function_call();
    circle_runs(centre, radius, sink);
}

}  // namespace vesk::portable::grcg
