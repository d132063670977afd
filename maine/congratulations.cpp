/*
 * This file shows the congratulations picture. It builds the picture name from the character and
 * rank and a fixed nine-request plan that loads, draws and fades that picture. The Congratulations
 * scene gives the plan to its Animation. Every request the animation releases goes through
 * `apply`: it is drawn on the canvas first and then passed to the caller's sink. Both the
 * frame-driven `advance` and the clocked `advance_elapsed` use the same route.
 */
#include "maine/congratulations.hpp"

#include <stdexcept>
#include <utility>

#include "maine/request_canvas.hpp"

namespace vesk::portable::maine {

std::string congratulations_picture(std::uint32_t character, std::uint32_t rank) {
    if (character > 1 || rank > 4) throw std::invalid_argument("invalid congratulations character/rank");
    std::string name = "CONG00.pi";
    // Positions 4 and 5 are the two zeros. For example, character 1 and rank 4 give "CONG14.pi".
    name[4] = static_cast<char>('0' + character);
    name[5] = static_cast<char>('0' + rank);
    return name;
}

std::vector<Request> congratulations_requests(std::uint32_t character, std::uint32_t rank) {
    return {
        Request{RequestKind::access, {1}, {}},
        Request{RequestKind::pi_load, {}, congratulations_picture(character, rank)},
        Request{RequestKind::pi_palette, {}, {}},
        Request{RequestKind::pi_put, {0, 0}, {}},
        Request{RequestKind::pi_free, {}, {}},
        Request{RequestKind::copy_page, {0}, {}},
        Request{RequestKind::fade, {0, 1, 1}, {}},
        Request{RequestKind::wait, {0}, {}},
        Request{RequestKind::fade, {0, 0, 4}, {}},
    };
}

// Invalid character or rank throws from the name function while the members are built, before the
// scene can be used.
Congratulations::Congratulations(const cutscene::Assets& assets, std::uint32_t character, std::uint32_t rank,
                                 std::array<Bytes, 2> pages, std::uint32_t shown, vsync::RasterClock* clock)
    : canvas(assets, std::move(pages[0]), std::move(pages[1]), shown),
      picture(congratulations_picture(character, rank)),
      animation(congratulations_requests(character, rank), clock) {}

void Congratulations::apply(const Request& request, const RequestSink& sink) {
    // Drawing comes first, so a sink that reads the canvas sees the request already applied.
    draw_request(canvas, request);
    if (sink) sink(request);
}

void Congratulations::advance(std::uint16_t input, const RequestSink& sink) {
    animation.advance(input, [this, &sink](const Request& request) { apply(request, sink); }, nullptr);
}

std::uint64_t Congratulations::advance_elapsed(std::uint64_t ns, const InputSource& keys, const RequestSink& sink,
                                               const SpentCallback& spent) {
    // Whatever the animation returns is passed straight back: the part of `ns` it did not use.
    return animation.advance_elapsed(ns, keys, [this, &sink](const Request& request) { apply(request, sink); },
                                     nullptr, spent);
}

}  // namespace vesk::portable::maine
