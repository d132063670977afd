/*
 * Checks the MAINE congratulations scene. congratulations_picture and congratulations_requests map
 * a character and rank to a picture name and a fixed nine-request plan, rejecting a character of 2
 * or a rank of 5. A Congratulations object plays that plan onto its canvas. The frame-driven test
 * calls advance once per frame with an input word and checks each request at the sink after the
 * canvas has applied it. The time-driven test feeds spans of host time to advance_elapsed on an
 * installed RasterClock. All tests share one asset set that holds only two pictures.
 */
#include "maine/congratulations.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace maine = vp::maine;
using maine::Animation;
using maine::Congratulations;
using maine::Request;
using maine::RequestKind;

namespace {

constexpr std::uint64_t kRefresh = 17'723'227;

vp::cutscene::Assets make_assets() {
    vp::cutscene::Assets assets;
    // Only ranks 0 and 4 of these routes get a picture, keyed by upper-case names although
    // congratulations_picture ends in lower-case .pi; the scene still finds them, and the missing
    // CONG03 drives the last test.
    for (const std::string name : {"CONG10.PI", "CONG04.PI"}) assets.pictures[name] = vt::synthetic_picture(name);
    assets.font = vt::synthetic_font();
    assets.gaiji = vt::synthetic_gaiji();
    return assets;
}

const vp::cutscene::Assets& assets() {
    // Built once on first use and shared, so a picture's address stays stable and can be compared
    // with the canvas's picture pointer.
    static const vp::cutscene::Assets shared = make_assets();
    return shared;
}

std::string kinds(const std::vector<Request>& requests) {
    std::string out;
    for (const Request& r : requests) out += std::string(maine::kind_name(r.kind)) + " ";
    return out;
}

}  // namespace

TEST(Congratulations, PictureNames) {
    // CONG, then the character digit, then the rank digit: character 1 with rank 0 gives CONG10.
    EXPECT_EQ(maine::congratulations_picture(1, 0), "CONG10.pi");
    EXPECT_EQ(maine::congratulations_picture(0, 4), "CONG04.pi");
    EXPECT_EQ(maine::congratulations_picture(0, 3), "CONG03.pi");
    for (const auto& route : {std::pair{2u, 0u}, std::pair{0u, 5u}}) {
        const unsigned character = route.first, rank = route.second;
        vt::expect_throw_message<std::invalid_argument>([&] { maine::congratulations_picture(character, rank); },
                                                        "invalid congratulations character/rank");
        vt::expect_throw_message<std::invalid_argument>([&] { maine::congratulations_requests(character, rank); },
                                                        "invalid congratulations character/rank");
        vt::expect_throw_message<std::invalid_argument>(
            [&] { Congratulations(assets(), character, rank, {}, 0, nullptr); },
            "invalid congratulations character/rank");
    }
}

TEST(Congratulations, ThePlan) {
    const std::vector<Request> plan = maine::congratulations_requests(1, 0);
    // Access page 1, then load, palette, put and free the picture, copy the page, fade in held 1
    // frame per step, wait with no time limit, and fade out held 4 frames per step; the fades have
    // the form the cutscene reader gives \fi and \fo.
    const std::vector<Request> expected{
        {RequestKind::access, {1, 0, 0, 0, 0}, ""},   {RequestKind::pi_load, {}, "CONG10.pi"},
        {RequestKind::pi_palette, {}, ""},            {RequestKind::pi_put, {0, 0, 0, 0, 0}, ""},
        {RequestKind::pi_free, {}, ""},               {RequestKind::copy_page, {0, 0, 0, 0, 0}, ""},
        {RequestKind::fade, {0, 1, 1, 0, 0}, ""},     {RequestKind::wait, {0, 0, 0, 0, 0}, ""},
        {RequestKind::fade, {0, 0, 4, 0, 0}, ""},
    };
    EXPECT_EQ(plan, expected);
}

TEST(Congratulations, FrameDrivenShowHoldAndFade) {
    Congratulations scene(assets(), 0, 4, {}, 0, nullptr);
    EXPECT_EQ(scene.picture, "CONG04.pi");
    EXPECT_EQ(scene.animation.wait_limit, Animation::no_time_limit);
    const vp::PiImage& picture = assets().pictures.at("CONG04.PI");
    std::vector<Request> seen;
    int frame = 0;
    std::vector<int> request_frames;
    // Records each request with its frame and checks that the canvas already shows its effect: the
    // picture set on pi_load, its palette on pi_palette, both pages equal with page 0 accessed on
    // copy_page.
    const maine::RequestSink sink = [&](const Request& r) {
        seen.push_back(r);
        request_frames.push_back(frame);
        // The canvas has carried out a drawing request before the sink sees it.
        if (r.kind == RequestKind::pi_load) {
            EXPECT_EQ(scene.canvas.picture, &picture);
        }
        if (r.kind == RequestKind::pi_palette) {
            EXPECT_EQ(scene.canvas.palette, picture.palette);
        }
        if (r.kind == RequestKind::copy_page) {
            EXPECT_EQ(scene.canvas.access_page, 0u);
            EXPECT_EQ(scene.canvas.pages[0], scene.canvas.pages[1]);
        }
    };
    const auto step = [&](std::uint16_t input) {
        ++frame;
        scene.advance(input, sink);
    };
    step(0x20);  // a key is held from before: steps 1 to 7 at once
    EXPECT_EQ(kinds(seen), "access pi_load pi_palette pi_put pi_free copy_page fade ");
    // Two 4-bit pixels per byte in 640-pixel rows, even x in the high nibble: pixel (100, 100) is
    // the high nibble of byte (100 * 640 + 100) / 2 = 32050.
    EXPECT_EQ(scene.canvas.pixel(0, 100, 100), picture.pixels[(100 * 640 + 100) / 2] >> 4);
    // 17 steps of one frame up to the picture's own tone, then the key wait.
    std::vector<int> tones;
    while (seen.size() < 8 && frame < 100) {
        step(0x20);
        tones.push_back(scene.animation.tone);
    }
    EXPECT_EQ(tones.back(), 100);
    // Counting frame 1, which read the fade, the key wait arrives in frame 19 at the picture's
    // tone of 100.
    EXPECT_EQ(frame, 1 + 18);
    // The key held since the start must be released before a press counts.
    for (int i = 0; i < 30; ++i) step(0x20);
    // Thirty more frames of the same held key leave the wait in release; holding never counts as a
    // press.
    EXPECT_EQ(scene.animation.state, Animation::state_release);
    step(0);  // the animation looks at this frame's input and the last one's
    EXPECT_EQ(scene.animation.state, Animation::state_release);
    step(0);
    EXPECT_EQ(scene.animation.state, Animation::state_press);
    for (int i = 0; i < 300; ++i) step(0);  // no time limit
    EXPECT_EQ(scene.animation.state, Animation::state_press);
    // A fresh press ends the wait, and the fade-out, the ninth request, goes out in this same
    // frame.
    step(0x20);
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen.back(), maine::congratulations_requests(0, 4).back());
    const int faded = frame;
    while (!scene.finished() && frame < 1000) step(0);
    EXPECT_EQ(scene.animation.tone, 0);
    EXPECT_EQ(frame - faded, 1 + 16 * 4 + 4);  // the start tone, 16 steps of 4 frames, the last one
    EXPECT_EQ(seen, maine::congratulations_requests(0, 4));
}

TEST(Congratulations, TimeDrivenOnTheClock) {
    vp::vsync::RasterClock clock;
    clock.install_irq();
    Congratulations scene(assets(), 1, 0, {}, 1, &clock);
    EXPECT_EQ(scene.canvas.shown_page, 1u);
    // A scene given a clock refuses frame-driven advance.
    vt::expect_throw_message<std::logic_error>([&] { scene.advance(0, {}); }, "timed MAINE requires elapsed admission");
    std::vector<Request> seen;
    std::uint16_t keys = 0;
    std::uint64_t spent = 0;
    const maine::InputSource source = [&] { return keys; };
    const maine::RequestSink sink = [&](const Request& r) { seen.push_back(r); };
    const maine::SpentCallback report = [&](unsigned long long ns) { spent += ns; };
    // Keys stay 0, so nothing is held; forty refreshes, each used up, bring the scene to the key
    // wait at full tone with the picture's palette set.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(scene.advance_elapsed(kRefresh, source, sink, report), 0u);
    EXPECT_EQ(scene.animation.state, Animation::state_press);
    EXPECT_EQ(scene.animation.tone, 100);
    EXPECT_EQ(scene.canvas.palette, assets().pictures.at("CONG10.PI").palette);
    keys = 1;
    std::uint64_t left = 0;
    // left keeps the last call's return: the part of its span not needed once the scene finished.
    for (int i = 0; i < 200 && !scene.finished(); ++i) left = scene.advance_elapsed(kRefresh, source, sink, report);
    EXPECT_TRUE(scene.finished());
    EXPECT_EQ(scene.animation.tone, 0);
    EXPECT_GT(left, 0u);
    // Every nanosecond the clock moved was reported through the spent callback.
    EXPECT_EQ(spent, clock.now_ns);
    EXPECT_EQ(seen, maine::congratulations_requests(1, 0));
}

// Rank 3 needs CONG03, which the shared assets lack: construction succeeds, and the map lookup
// fails inside the canvas on the first advance.
TEST(Congratulations, AMissingPictureFailsInTheCanvas) {
    Congratulations scene(assets(), 1, 3, {}, 0, nullptr);
    vt::expect_throw_message<std::out_of_range>([&] { scene.advance(0, {}); }, "map::at");
}
