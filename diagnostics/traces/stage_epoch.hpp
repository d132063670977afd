#pragma once
// The stage-epoch fixture: the ordinary trace's continuation past the first stage. On the trace's
// front end it plays the first stage's departure to its natural end (at most 16 updates of the
// tail input), replays the second stage from "stage-epoch-plan.txt" and, with
// "stage-epoch-clear.txt", its clear and a span of the third stage. Every update writes a JSON line
// of the observable state to "stage-native.jsonl" and a pools record to the stage's pool file;
// every waiting point (dialogue, continue prompt) must be declared in the waits plans, and every
// declared one must happen. Pictures come at the points of "stage-epoch-pictures.txt".

#include "app/assets.hpp"
#include "diagnostics/check_harness.hpp"
#include "frontend/view_state.hpp"

#include <cstdint>
#include <filesystem>

namespace vesk::portable::stage_epoch {

// What the ordinary trace hands over after its replay.
struct Start {
    FrontEnd& front;
    const std::filesystem::path& dir;   // the check directory
    const std::filesystem::path& save;  // where the plans are
    const MainAssets& assets;           // the front end's assets
    harness::CheckedWriter& gameover_events;
    std::uint64_t lcg_baseline = 0;   // process generator steps before the replay
    std::uint64_t ring_baseline = 0;  // ring samples before the replay
    std::uint32_t replayed_updates = 0;
};

// The replay must have had exactly this many updates.
inline constexpr std::uint32_t kAttestedUpdates = 9'835;

void run(const Start& start);

}  // namespace vesk::portable::stage_epoch
