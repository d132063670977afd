// Fuzzes the readers of the trace plan files: the first byte picks the plan, the rest is its text.
// Only the readers' own refusals (std::runtime_error) may escape; an accepted plan keeps its limits.

#include "diagnostics/traces/trace_plans.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tp = vesk::portable::trace_plan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte.
    if (size == 0) return 0;
    // The plan's text is every byte after the selector, so a one-byte input reads an empty stream.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        // The selector modulo 7 gives cases 0 to 5, and the value 6 goes to the default.
        switch (data[0] % 7) {
            case 0: {
                tp::OrdinaryInputs inputs(in);
                if (inputs.wait > 599 || inputs.updates == 0 || inputs.updates > 65'535) __builtin_trap();
                // k runs up to updates inclusive, so next is called updates + 1 times.
                for (std::uint32_t k = 0; k <= inputs.updates; ++k) {
                    const tp::Entry e = inputs.next(k);
                    // Each entry must carry the index asked for and only bits inside kInputBits.
                    if (e.index != k || (e.input & ~tp::kInputBits) != 0) __builtin_trap();
                }
                inputs.finish();
                break;
            }
            case 1: {
                const auto frames = tp::read_picture_frames(in, 1000);
                for (std::size_t i = 0; i < frames.size(); ++i)
                    if (frames[i] == 0 || frames[i] > 1000 || (i > 0 && frames[i] <= frames[i - 1])) __builtin_trap();
                break;
            }
            case 2: {
                tp::DisplayTimes times(in, 50);
                std::uint64_t last = 0;
                for (std::uint32_t k = 1; k <= 50; ++k) {
                    const std::uint64_t t = times.next(k);
                    // Display times must rise strictly from zero and stay below 2^63.
                    if (t <= last || t >= (std::uint64_t{1} << 63)) __builtin_trap();
                    last = t;
                }
                times.finish();
                break;
            }
            case 3: {
                tp::EpochPlan plan(in);
                // The 2000 cap bounds the run time when the budget read from the text is large.
                for (std::uint32_t i = 0; i < plan.budget && i < 2000; ++i) plan.next(i, "entry");
                plan.finish();
                break;
            }
            case 4:
            case 5: {
                // Both cases read the same format; only case 5 passes true as the last argument.
                const auto cues = tp::read_waits(in, 100, data[0] % 7 == 5);
                if (cues.size() > 16) __builtin_trap();
                for (const tp::WaitCue& c : cues)
                    if (c.update == 0 || c.update >= 100 || (c.kind != "dialogue" && c.kind != "continue")) __builtin_trap();
                break;
            }
            default: {
                tp::ClearPlan clear(in);
                // Only a version 2 clear plan has its entries stepped; the pictures are then read
                // from the same stream, at whatever point the earlier reads left it.
                if (clear.version == 2)
                    for (std::uint32_t j = 0; j < clear.budget && j < 2000; ++j) clear.next(j);
                const auto points = tp::read_pictures(in, 100, clear.budget);
                if (points.empty() || points.size() > 128) __builtin_trap();
                break;
            }
        }
    } catch (const std::runtime_error&) {
    }
    // Exceptions other than runtime_error are not caught here and so reach the fuzzer as crashes.
    return 0;
}
