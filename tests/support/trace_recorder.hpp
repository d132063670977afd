#pragma once
// Records the plans of the ordinary trace and its stage-epoch continuation by playing the
// synthetic game headless, on a front end driven exactly as the trace drives it (the same start
// from the title menu, the same host words for dialogue and Game Over ticks), so that the trace's
// replay of the plans reproduces the recording.
//
// The pilot: the autopilot (route_advice::observe), except that once the stage-1 boss fights it
// steers into the nearest threat until the first Game Over (the recording runs out of lives once
// and continues), and that while the stage-1 boss fights its shot is masked until a searched update.
// The search puts the stage-1 departure request 1 to 16 updates after update 9,835. From update
// 9,835 the tail input (shot only) is played, as the trace's tail plays it. Stage 2 is then played
// to its departure and stage 3 for a fixed span; every dialogue and continue the recording meets
// is declared in the waits plans.
//
//     const vesk::test::TraceRecording r = vesk::test::record_trace_plans(assets);
//     vesk::test::write_trace_plans(save_dir, r);

#include "app/assets.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vesk::test {

struct TraceRecording {
    // File contents by name: "PAVO.CFG" and every plan file of the trace.
    std::string pavo_cfg, ordinary_inputs, display_times, epoch_plan, epoch_waits, epoch_clear, stage3_waits,
        epoch_pictures;
    std::uint32_t shot_from = 0;         // the update from which the stage-1 boss is shot at
    std::uint32_t departure_update = 0;  // the stage-1 update counter when the departure was requested
    std::uint32_t stage1_gameovers = 0;  // Game Over scenes met in stage 1
    std::uint32_t stage2_updates = 0;    // B2
    std::uint32_t stage3_updates = 0;    // B3
    std::uint32_t attempts = 0;          // plays of stage 1 the search needed
};

inline constexpr std::uint32_t kRecordedUpdates = 9'835;
inline constexpr std::uint32_t kRecordedStage3Updates = 1'200;
inline constexpr std::uint16_t kRecordedTailInput = 0x20;

// The options file the recording plays with: Normal, six lives, two bombs.
std::string recorded_configuration();

// Plays and records. `assets` are the game's (their save directory is not used: the recording
// works in a temporary one seeded with the recorded configuration). std::runtime_error
// "trace recording: " and the reason when no plan can be made.
TraceRecording record_trace_plans(const portable::MainAssets& assets);

// Writes PAVO.CFG and every plan into the directory (created when missing).
void write_trace_plans(const std::filesystem::path& dir, const TraceRecording& recording);

// The vesk-fixture command: records on the synthetic game and writes into `dir`.
void write_synthetic_trace_plans(const std::filesystem::path& dir);

}  // namespace vesk::test
