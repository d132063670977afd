#pragma once
// The congratulations picture after the skill verdict of a cleared game: one picture chosen by
// the player character and the rank, faded in from black one frame per step, held until a key is
// released and pressed, and faded out four frames per step. A `maine::Animation` plays the fixed
// nine-step plan; its drawing steps (1 to 6) take no time and reach the canvas in one go, its
// fades and key wait are the animation's own. The owner shows the canvas at the animation's tone
// and moves on when the animation has finished.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "pc98/cutscene_scene.hpp"
#include "pc98/maine_animation.hpp"
#include "pc98/vsync_clock.hpp"

namespace vesk::portable::maine {

// "CONG" + character digit + rank digit + ".pi" (rank 4 is the Extra stage). A character above 1
// or a rank above 4 throws std::invalid_argument "invalid congratulations character/rank".
std::string congratulations_picture(std::uint32_t character, std::uint32_t rank);

// Access 1, load, palette, put at (0, 0), free, copy page 1 onto page 0, fade in (1 frame a
// step), key wait without a limit, fade out (4 frames a step). Same failure as above.
std::vector<Request> congratulations_requests(std::uint32_t character, std::uint32_t rank);

class Congratulations {
public:
    // The pages move into the canvas with `shown` (bit 0 the displayed page); the clock is null
    // for the frame-driven form. The assets must outlive the scene.
    Congratulations(const cutscene::Assets& assets, std::uint32_t character, std::uint32_t rank,
                    std::array<Bytes, 2> pages, std::uint32_t shown, vsync::RasterClock* clock);

    // One displayed frame (the animation's errors for a clocked scene).
    void advance(std::uint16_t input, const RequestSink& sink);
    // A span of host time on the clock; returns what was not used.
    std::uint64_t advance_elapsed(std::uint64_t ns, const InputSource& keys, const RequestSink& sink,
                                  const SpentCallback& spent);

    // Carries out a drawing request on the canvas, then hands every request to the sink.
    void apply(const Request& request, const RequestSink& sink);

    bool finished() const { return animation.finished(); }

    cutscene::Canvas canvas;
    std::string picture;
    Animation animation;
};

}  // namespace vesk::portable::maine
