#pragma once
// Drives a scene one display refresh at a time with a scripted input word and keeps a transcript
// of what it reported, one line per event, each marked with the refresh it happened in:
//
//     vesk::test::Timeline timeline;
//     timeline.hold(0, 0x1000).hold(5, 0);           // Esc held for refreshes 0..4
//     pause::Scene scene(timeline.clock, 0x1000, [&](const pause::Event& e) { timeline.note(...); });
//     timeline.run([&](std::uint64_t budget) { return scene.advance_elapsed(budget, timeline.input(),
//                                                                            timeline.spent()); },
//                  [&] { return scene.result != 0; }, 100);
//
// Time-driven scenes get one refresh period of host time per refresh; frame-driven ones are simply
// called once per refresh with `word()`. The clock is set up as the front end sets it up, with the
// VSYNC interrupt installed, so VSYNC event k falls inside refresh k.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc98/pc98_input.hpp"
#include "pc98/vsync_clock.hpp"

namespace vesk::test {

// One refresh of the window: 440 raster lines, rounded up.
inline constexpr std::uint64_t refresh_ns = 17'723'227;

// The clock as the front end sets it up; with `irq` the VSYNC interrupt is installed.
portable::vsync::RasterClock front_end_clock(bool irq = true);

class Timeline {
public:
    explicit Timeline(bool irq = true);

    // From refresh `from` on, the input word is `word` (until a later hold).
    Timeline& hold(std::uint64_t from, std::uint16_t word);
    // The word of the current refresh.
    std::uint16_t word() const;

    // Input for time-driven scenes. Each read is counted; samplers record their operations.
    std::function<unsigned short()> input();
    std::function<portable::pc98_input::Snapshot(portable::pc98_input::Operation)> sampler();
    // Adds each span to `spent_ns`.
    std::function<void(unsigned long long)> spent();

    // Appends a transcript line for the current refresh.
    void note(const std::string& line);

    // Calls step(budget) once per refresh, with one period of budget, until done() holds after a
    // refresh or `limit` refreshes ran. Returns the refreshes run. Each step's unspent budget is
    // added to `returned_ns`.
    std::uint64_t run(const std::function<std::uint64_t(std::uint64_t)>& step, const std::function<bool()>& done,
                      std::uint64_t limit);
    // The same for a frame-driven scene: step() once per refresh.
    std::uint64_t run_frames(const std::function<void()>& step, const std::function<bool()>& done,
                             std::uint64_t limit);

    // The transcript: "RRRR line" per note, RRRR the refresh number.
    std::string transcript() const;
    // The notes of one refresh.
    std::vector<std::string> at(std::uint64_t refresh) const;
    // The first refresh with a note that starts with `prefix`, or -1.
    std::int64_t first(const std::string& prefix) const;

    portable::vsync::RasterClock clock;
    std::uint64_t refresh = 0;
    std::uint64_t reads = 0;
    std::string operations;  // one character per sampler read: 'R' fresh (0), 'S' or-ing (other)
    std::uint64_t spent_ns = 0;
    std::uint64_t returned_ns = 0;

private:
    std::map<std::uint64_t, std::uint16_t> script_;
    std::vector<std::pair<std::uint64_t, std::string>> lines_;
};

}  // namespace vesk::test
