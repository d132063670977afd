/*
 * Runs the verdict page. The constructor builds the canvas from the two pages, builds the plan,
 * and copies its requests into the animation and its kept values into result. Both forms of
 * advance let the animation pick the requests that are due and pass each one through apply before
 * the sink.
 */
#include "maine/verdict_scene.hpp"

#include <utility>

#include "maine/request_canvas.hpp"

namespace vesk::portable::verdict {

Scene::Scene(const cutscene::Assets& assets, const Input& input, std::array<Bytes, 2> pages, std::uint32_t shown,
             vsync::RasterClock* clock)
    : canvas(assets, std::move(pages[0]), std::move(pages[1]), shown), animation({}, clock) {
    // Runs after the canvas's member initializer, so canvas errors come first, then the
    // out_of_range from at, then the plan's errors.
    const Plan plan(input, assets.files.at("_UDE.TXT"));
    animation.requests = plan.requests;
    result = Result{plan.points, plan.cap,        plan.random_state, plan.completion,
                    plan.rank,   plan.commentary, plan.shown,        plan.drew};
}

void Scene::apply(const maine::Request& request) { maine::draw_request(canvas, request); }

void Scene::advance(std::uint16_t input, const maine::RequestSink& sink) {
    animation.advance(
        input,
        [this, &sink](const maine::Request& request) {
            // Drawing first means the sink sees a canvas that already holds the request.
            apply(request);
            if (sink) sink(request);
        },
        nullptr);
}

std::uint64_t Scene::advance_elapsed(std::uint64_t ns, const maine::InputSource& keys, const maine::RequestSink& sink,
                                     const maine::SpentCallback& spent) {
    return animation.advance_elapsed(
        ns, keys,
        [this, &sink](const maine::Request& request) {
            apply(request);
            if (sink) sink(request);
        },
        nullptr, spent);
}

}  // namespace vesk::portable::verdict
