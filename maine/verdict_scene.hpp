#pragma once
// `verdict::Scene` shows the skill verdict page: it builds the plan from the run and
// "_UDE.TXT", plays the plan's requests with a `maine::Animation` and draws each one into its
// own canvas before handing it to the route's sink (the route checks the run there: the
// completion at the gaiji of y 168, the random draw at y 264). The pages are those the previous
// MAINE scene left, so the page goes on from the screen as it was. The owner shows the canvas
// at the animation's tone and moves on once the animation has finished.

#include <array>
#include <cstdint>

#include "app/main.hpp"
#include "maine/verdict.hpp"
#include "pc98/cutscene_scene.hpp"
#include "pc98/maine_animation.hpp"
#include "pc98/vsync_clock.hpp"

namespace vesk::portable::verdict {

// The plan's values the routes read.
struct Result {
    std::int32_t points = 0;
    std::uint32_t cap = 0;
    std::uint32_t random_state = 0;
    std::uint16_t completion = 0;
    std::uint8_t rank = 0;
    std::int32_t commentary = -1;
    bool shown = false;
    bool drew = false;

    friend bool operator==(const Result&, const Result&) = default;
};

class Scene {
public:
    // The canvas's errors ("MAINE graphics page is incomplete", a missing font), then
    // std::out_of_range "map::at" when the assets lack "_UDE.TXT", then the plan's errors.
    // The clock is null for a frame-driven scene. The assets must outlive the scene.
    Scene(const cutscene::Assets& assets, const Input& input, std::array<Bytes, 2> pages, std::uint32_t shown,
          vsync::RasterClock* clock);

    // One display frame; a scene with a clock throws "timed MAINE requires elapsed admission".
    void advance(std::uint16_t input, const maine::RequestSink& sink);
    // A span of host time on the clock; returns what it did not use.
    std::uint64_t advance_elapsed(std::uint64_t ns, const maine::InputSource& keys, const maine::RequestSink& sink,
                                  const maine::SpentCallback& spent);
    // Draws one request into the canvas (a commentary cut inside a two-byte character fails
    // with "MAINE text has a truncated Shift-JIS character").
    void apply(const maine::Request& request);

    bool finished() const { return animation.finished(); }

    cutscene::Canvas canvas;
    maine::Animation animation;
    Result result;
};

}  // namespace vesk::portable::verdict
