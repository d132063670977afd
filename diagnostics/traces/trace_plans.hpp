#pragma once
// The plan files of the ordinary trace and its stage-epoch continuation, read from the run's save
// directory: whitespace-separated decimal text read with formatted extraction, a header, then
// entries; every plan must end after its last entry (only whitespace may follow).
//
//   "ordinary-inputs.txt"          wait updates character shot, then updates + 1 entries
//                                  "index input shift" (input bits within 0x303F, shift 0 or 1)
//   "ordinary-picture-frames.txt"  update numbers 1..updates, strictly increasing, at least one
//   "ordinary-display-times.txt"   VESK_DISPLAY_NS 1 updates 17723227, then "k time_ns" for
//                                  k = 1..updates, times strictly increasing and below 2^63
//   "stage-epoch-plan.txt"         VESK_STAGE_EPOCH 1 B2 tail_input 0, then B2 entries
//                                  "index input 0"
//   "stage-epoch-waits.txt"        VESK_STAGE_WAITS 1 count(1..16), then "update kind" with kind
//                                  "dialogue" or "continue", updates 1..B2-1 strictly increasing
//   "stage-epoch-clear.txt"        VESK_STAGE_CLEAR version(1|2) B3 initial_input 0; version 1 has
//                                  B3 = 1 and nothing after, version 2 then B3 entries
//   "stage3-epoch-waits.txt"       as the waits with a count of 0..16 and updates below B3
//   "stage-epoch-pictures.txt"     VESK_STAGE_PICTURES 1 count(1..128), then "stage update" pairs,
//                                  stage 1 (update 1..B2) or 2 (update 1..B3), strictly increasing
//
// Every reader stops with `require_view` (std::runtime_error) and the plan's own message. Inputs
// are read one entry at a time, when the trace reaches them, so a bad entry stops the run just
// before the update it would drive.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace vesk::portable::trace_plan {

inline constexpr std::uint64_t kDisplayPeriodNs = 17'723'227;
inline constexpr std::uint16_t kInputBits = 0x303F;  // the PC-98 gameplay input bits a plan may hold

// One planned update: the input of the update that turns the counter from `index` to index + 1.
struct Entry {
    std::uint32_t index = 0;
    std::uint16_t input = 0;
    bool shift = false;
};

// Only whitespace left in the stream.
bool at_end(std::istream& in);

// "ordinary-inputs.txt".
class OrdinaryInputs {
public:
    // Reads and checks the header: "ordinary FrontEnd plan header".
    explicit OrdinaryInputs(std::istream& in);
    // Entry k: "ordinary FrontEnd input/order/width".
    Entry next(std::uint32_t k);
    // "ordinary FrontEnd trailing input".
    void finish();

    std::uint32_t wait = 0;     // idle refreshes on the title menu, at most 599
    std::uint32_t updates = 0;  // 1..65,535
    bool character = false;
    bool shot = false;

private:
    std::istream& in_;
};

// "ordinary-picture-frames.txt": "ordinary picture frame order/extent",
// "ordinary picture plan syntax/extent".
std::vector<std::uint32_t> read_picture_frames(std::istream& in, std::uint32_t updates);

// The 38 updates pictured without a picture plan.
const std::vector<std::uint32_t>& default_picture_frames();

// "ordinary-display-times.txt".
class DisplayTimes {
public:
    // "recorded display header/period/extent".
    DisplayTimes(std::istream& in, std::uint32_t updates);
    // The time of update k (k >= 1): "recorded display time order/width".
    std::uint64_t next(std::uint32_t k);
    // "recorded display trailing time".
    void finish();

private:
    std::istream& in_;
    std::uint64_t last_ = 0;
};

// A declared waiting point: the stage's update index and the kind of scene that holds it.
struct WaitCue {
    std::uint32_t update = 0;
    std::string kind;  // "dialogue" or "continue"

    friend bool operator==(const WaitCue&, const WaitCue&) = default;
};

// "stage-epoch-plan.txt": its header and entries read one at a time.
class EpochPlan {
public:
    // "epoch fixture header/input".
    explicit EpochPlan(std::istream& in);
    // Entry i: `message` ("epoch Stage2 input/order/width" while playing, "epoch unused Stage2
    // input/order/width" for the unplayed rest).
    Entry next(std::uint32_t i, const char* message);
    // "epoch trailing input".
    void finish();

    std::uint32_t budget = 0;  // B2
    std::uint16_t tail_input = 0;

private:
    std::istream& in_;
};

// "stage-epoch-waits.txt" (stage3 = false) or "stage3-epoch-waits.txt" (stage3 = true) against the
// stage's budget. Messages: "epoch wait plan header", "epoch wait cue kind/order/extent",
// "epoch trailing wait cues", and the stage-3 forms "epoch Stage3 wait header",
// "epoch Stage3 wait kind/order/extent", "epoch trailing Stage3 wait cues".
std::vector<WaitCue> read_waits(std::istream& in, std::uint32_t budget, bool stage3);

// "stage-epoch-clear.txt".
class ClearPlan {
public:
    // "epoch clear plan header/input"; version 1 must end at its header: "epoch trailing clear input".
    explicit ClearPlan(std::istream& in);
    // Version 2 only: entry j, "epoch Stage3 input/order/width".
    Entry next(std::uint32_t j);
    // Version 2 only: "epoch trailing Stage3 inputs".
    void finish();

    std::uint32_t version = 0;
    std::uint32_t budget = 0;  // B3
    std::uint16_t initial_input = 0;

private:
    std::istream& in_;
};

// A picture point of the stage-epoch fixture: stage 1 (the second stage) or 2 (the third).
struct PicturePoint {
    std::uint32_t stage = 0;
    std::uint32_t update = 0;

    friend bool operator==(const PicturePoint&, const PicturePoint&) = default;
};

// "stage-epoch-pictures.txt"; `stage3_budget` 0 without the clear plan. Messages:
// "epoch picture header/extent", "epoch picture stage/frame extent", "epoch picture point order",
// "epoch trailing picture points".
std::vector<PicturePoint> read_pictures(std::istream& in, std::uint32_t stage2_budget, std::uint32_t stage3_budget);

}  // namespace vesk::portable::trace_plan
