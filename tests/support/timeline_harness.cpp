/*
 * Scripts the input word as a map from starting refresh to word, and answers each read with the
 * latest entry at or before the current refresh. The callables handed to scenes count reads, log
 * sampler operations and total the reported time. run and run_frames advance the refresh counter
 * once per step. Each note is stored with the refresh current when it is made, so a note made
 * inside a step belongs to that step's refresh.
 */
#include "support/timeline_harness.hpp"

#include <cstdio>
#include <iterator>

namespace vesk::test {

using portable::pc98_input::Operation;
using portable::pc98_input::Snapshot;

portable::vsync::RasterClock front_end_clock(bool irq) {
    portable::vsync::RasterClock clock;
    clock.denominator = 2'631'575;
    clock.numerator = 106;
    clock.step_lines = 440;
    clock.phase_lines = 407;
    // Timeline(false) leaves the interrupt off.
    if (irq) {
        clock.install_irq();
    }
    return clock;
}

Timeline::Timeline(bool irq) : clock(front_end_clock(irq)) {}

Timeline& Timeline::hold(std::uint64_t from, std::uint16_t word) {
    // A second hold at the same refresh replaces the first.
    script_[from] = word;
    return *this;
}

std::uint16_t Timeline::word() const {
    // Example: with holds at 0 and 5, refresh 3 finds key 5, and the entry before it gives the
    // word held from 0. Before the first hold, the word is 0.
    auto it = script_.upper_bound(refresh);
    if (it == script_.begin()) {
        return 0;
    }
    return std::prev(it)->second;
}

std::function<unsigned short()> Timeline::input() {
    // Captures this, so the Timeline must outlive every callable returned here and by sampler and
    // spent.
    return [this]() -> unsigned short {
        reads += 1;
        return word();
    };
}

std::function<Snapshot(Operation)> Timeline::sampler() {
    return [this](Operation operation) {
        reads += 1;
        operations.push_back(operation == 0 ? 'R' : 'S');
        return Snapshot{word(), 0};
    };
}

std::function<void(unsigned long long)> Timeline::spent() {
    return [this](unsigned long long ns) { spent_ns += ns; };
}

void Timeline::note(const std::string& line) { lines_.emplace_back(refresh, line); }

std::uint64_t Timeline::run(const std::function<std::uint64_t(std::uint64_t)>& step,
                            const std::function<bool()>& done, std::uint64_t limit) {
    std::uint64_t count = 0;
    while (count < limit) {
        returned_ns += step(refresh_ns);
        // The refresh is incremented after the step and before done(), so done() and any later
        // notes see the next refresh.
        refresh += 1;
        count += 1;
        if (done()) {
            break;
        }
    }
    return count;
}

std::uint64_t Timeline::run_frames(const std::function<void()>& step, const std::function<bool()>& done,
                                   std::uint64_t limit) {
    std::uint64_t count = 0;
    while (count < limit) {
        step();
        refresh += 1;
        count += 1;
        if (done()) {
            break;
        }
    }
    return count;
}

std::string Timeline::transcript() const {
    std::string out;
    char prefix[32];
    for (const auto& [at, line] : lines_) {
        // Padded to four digits: refresh 7 prints "0007 ".
        std::snprintf(prefix, sizeof prefix, "%04llu ", static_cast<unsigned long long>(at));
        out += prefix;
        out += line;
        out += '\n';
    }
    return out;
}

std::vector<std::string> Timeline::at(std::uint64_t refresh_number) const {
    std::vector<std::string> out;
    for (const auto& [at, line] : lines_) {
        if (at == refresh_number) {
            out.push_back(line);
        }
    }
    return out;
}

std::int64_t Timeline::first(const std::string& prefix) const {
    for (const auto& [at, line] : lines_) {
        // rfind from position 0 tests for the prefix only at the start; an empty prefix matches
        // the first note.
        if (line.rfind(prefix, 0) == 0) {
            return static_cast<std::int64_t>(at);
        }
    }
    return -1;
}

}  // namespace vesk::test
