/*
 * Reads the whitespace-separated text plans of the traces: the ordinary input plan, its picture
 * frames and display times, and the stage-epoch plans, waits, clear plan and picture points. Every
 * number is read into a 64-bit value and checked for header word, version, range and order, and
 * any mismatch stops the run through require_view. The stream readers keep a reference to their
 * stream and read one entry per next call, whose index must match; their finish refuses anything
 * left after the last entry. The list readers read everything in one call.
 */
#include "diagnostics/traces/trace_plans.hpp"

#include "frontend/view_frame.hpp"

#include <limits>

namespace vesk::portable::trace_plan {

namespace {

// One unsigned number by formatted extraction. Read wide so that a value just beyond a field's
// range is refused by the range check rather than wrapped.
bool plan_number(std::istream& in, std::uint64_t& value) { return static_cast<bool>(in >> value); }

// Reads one whitespace-delimited token, which must equal `expected` exactly.
bool plan_word(std::istream& in, const char* expected) {
    std::string word;
    return static_cast<bool>(in >> word) && word == expected;
}

// "index input shift" with the index k, an input of at most 0xFFFF (and within `bits` when given)
// and a shift of at most `max_shift`.
Entry plan_entry(std::istream& in, std::uint32_t k, std::uint64_t bits, std::uint64_t max_shift, const char* message) {
    // The index must equal k, so entries must appear in order with no gaps. Any input bit outside
    // `bits` is refused. For example, "3 4096 1" read with k = 3 and a max_shift of 1 gives
    // Entry{3, 0x1000, true}.
    std::uint64_t index = 0, input = 0, shift = 0;
    const bool read = plan_number(in, index) && plan_number(in, input) && plan_number(in, shift);
    require_view(read && index == k && input <= 0xFFFF && (input & ~bits) == 0 && shift <= max_shift, message);
    return Entry{k, static_cast<std::uint16_t>(input), shift != 0};
}

// A mask that admits every 16-bit input.
constexpr std::uint64_t kAnyPlanInput = 0xFFFF;

}  // namespace

// Skips whitespace first, so trailing blanks and newlines still count as the end.
bool at_end(std::istream& in) {
    in >> std::ws;
    return in.peek() == std::char_traits<char>::eof();
}

OrdinaryInputs::OrdinaryInputs(std::istream& in) : in_(in) {
    // The header is wait (0–599), updates (1–65'535), then the character and shot choices as 0 or
    // 1.
    std::uint64_t w = 0, u = 0, c = 0, s = 0;
    const bool read = plan_number(in, w) && plan_number(in, u) && plan_number(in, c) && plan_number(in, s);
    require_view(read && w <= 599 && u >= 1 && u <= 65'535 && c <= 1 && s <= 1, "ordinary FrontEnd plan header");
    wait = static_cast<std::uint32_t>(w);
    updates = static_cast<std::uint32_t>(u);
    character = c != 0;
    shot = s != 0;
}

Entry OrdinaryInputs::next(std::uint32_t k) {
    // Only the ordinary plan allows a shift of 1. Its inputs are masked by kInputBits.
    return plan_entry(in_, k, kInputBits, 1, "ordinary FrontEnd input/order/width");
}

void OrdinaryInputs::finish() { require_view(at_end(in_), "ordinary FrontEnd trailing input"); }

// Frames must rise strictly within 1..updates, and the loop stops at the first failed extraction.
// The list must be non-empty and must end at end of file, so a stray non-number token is refused.
std::vector<std::uint32_t> read_picture_frames(std::istream& in, std::uint32_t updates) {
    std::vector<std::uint32_t> frames;
    std::uint64_t value = 0;
    while (plan_number(in, value)) {
        require_view(value >= 1 && value <= updates && (frames.empty() || value > frames.back()),
                     "ordinary picture frame order/extent");
        frames.push_back(static_cast<std::uint32_t>(value));
    }
    require_view(in.eof() && !frames.empty(), "ordinary picture plan syntax/extent");
    return frames;
}

const std::vector<std::uint32_t>& default_picture_frames() {
    // Built once on the first call and returned by reference. The values rise strictly.
    static const std::vector<std::uint32_t> frames = {
        74,   90,   98,   99,   100,  105,  106,  107,  110,  192,  265,  266,  270,
        280,  290,  296,  297,  298,  299,  6549, 6573, 6574, 6581, 6582, 6583, 6740,
        6741, 6753, 6765, 6772, 6773, 6774, 7639, 7641, 7648, 7657, 7705, 7770};
    return frames;
}

DisplayTimes::DisplayTimes(std::istream& in, std::uint32_t updates) : in_(in) {
    std::uint64_t version = 0, count = 0, period = 0;
    const bool read = plan_word(in, "VESK_DISPLAY_NS") && plan_number(in, version) && plan_number(in, count) &&
                      plan_number(in, period);
    // The count must equal the update count of the input plan, and the period must equal
    // kDisplayPeriodNs.
    require_view(read && version == 1 && count == updates && period == kDisplayPeriodNs,
                 "recorded display header/period/extent");
}

std::uint64_t DisplayTimes::next(std::uint32_t k) {
    std::uint64_t index = 0, time = 0;
    const bool read = plan_number(in_, index) && plan_number(in_, time);
    // Times must rise strictly and stay below 2^63.
    require_view(read && index == k && time < (std::uint64_t{1} << 63) && time > last_,
                 "recorded display time order/width");
    last_ = time;
    return time;
}

void DisplayTimes::finish() { require_view(at_end(in_), "recorded display trailing time"); }

EpochPlan::EpochPlan(std::istream& in) : in_(in) {
    std::uint64_t version = 0, b2 = 0, input = 0, shift = 0;
    const bool read = plan_word(in, "VESK_STAGE_EPOCH") && plan_number(in, version) && plan_number(in, b2) &&
                      plan_number(in, input) && plan_number(in, shift);
    // The header is version 1, a Stage2 budget of 1–65'535, a tail input of 16 bits and a shift of
    // 0.
    require_view(read && version == 1 && b2 >= 1 && b2 <= 65'535 && input <= 0xFFFF && shift == 0,
                 "epoch fixture header/input");
    budget = static_cast<std::uint32_t>(b2);
    tail_input = static_cast<std::uint16_t>(input);
}

Entry EpochPlan::next(std::uint32_t i, const char* message) { return plan_entry(in_, i, kAnyPlanInput, 0, message); }

void EpochPlan::finish() { require_view(at_end(in_), "epoch trailing input"); }

std::vector<WaitCue> read_waits(std::istream& in, std::uint32_t budget, bool stage3) {
    std::uint64_t version = 0, count = 0;
    const bool read = plan_word(in, "VESK_STAGE_WAITS") && plan_number(in, version) &&
                      plan_number(in, count);
    // The Stage2 plan needs at least one cue and the Stage3 plan may have none, with at most 16
    // either way. An update must lie in 1..budget−1 and rise strictly, so each update has at most
    // one cue.
    require_view(read && version == 1 && count >= (stage3 ? 0u : 1u) && count <= 16,
                 stage3 ? "epoch Stage3 wait header" : "epoch wait plan header");
    std::vector<WaitCue> cues;
    for (std::uint64_t n = 0; n < count; ++n) {
        std::uint64_t update = 0;
        std::string kind;
        const bool entry = plan_number(in, update) && static_cast<bool>(in >> kind);
        require_view(entry && update >= 1 && update < budget && (kind == "dialogue" || kind == "continue") &&
                         (cues.empty() || update > cues.back().update),
                     stage3 ? "epoch Stage3 wait kind/order/extent" : "epoch wait cue kind/order/extent");
        cues.push_back(WaitCue{static_cast<std::uint32_t>(update), kind});
    }
    require_view(at_end(in), stage3 ? "epoch trailing Stage3 wait cues" : "epoch trailing wait cues");
    return cues;
}

ClearPlan::ClearPlan(std::istream& in) : in_(in) {
    std::uint64_t v = 0, b3 = 0, input = 0, shift = 0;
    const bool read = plan_word(in, "VESK_STAGE_CLEAR") && plan_number(in, v) && plan_number(in, b3) &&
                      plan_number(in, input) && plan_number(in, shift);
    // A version-1 plan must have a budget of 1 and nothing after its header. Version 2 allows
    // budgets up to 65'535, and its entries are read later through next.
    require_view(read && (v == 1 || v == 2) && b3 >= 1 && b3 <= 65'535 && (v == 2 || b3 == 1) && input <= 0xFFFF &&
                     shift == 0,
                 "epoch clear plan header/input");
    version = static_cast<std::uint32_t>(v);
    budget = static_cast<std::uint32_t>(b3);
    initial_input = static_cast<std::uint16_t>(input);
    if (version == 1) require_view(at_end(in), "epoch trailing clear input");
}

Entry ClearPlan::next(std::uint32_t j) { return plan_entry(in_, j, kAnyPlanInput, 0, "epoch Stage3 input/order/width"); }

void ClearPlan::finish() { require_view(at_end(in_), "epoch trailing Stage3 inputs"); }

std::vector<PicturePoint> read_pictures(std::istream& in, std::uint32_t stage2_budget, std::uint32_t stage3_budget) {
    std::uint64_t version = 0, count = 0;
    const bool read = plan_word(in, "VESK_STAGE_PICTURES") && plan_number(in, version) && plan_number(in, count);
    // Stage-1 points lie within the Stage2 budget; stage-2 points are allowed only with a nonzero
    // Stage3 budget. Points are strictly sorted by stage, then update, so duplicates are refused.
    require_view(read && version == 1 && count >= 1 && count <= 128, "epoch picture header/extent");
    std::vector<PicturePoint> points;
    for (std::uint64_t n = 0; n < count; ++n) {
        std::uint64_t stage = 0, update = 0;
        const bool entry = plan_number(in, stage) && plan_number(in, update);
        const bool in_stage2 = stage == 1 && update >= 1 && update <= stage2_budget;
        const bool in_stage3 = stage == 2 && stage3_budget > 0 && update >= 1 && update <= stage3_budget;
        require_view(entry && (in_stage2 || in_stage3), "epoch picture stage/frame extent");
        const PicturePoint point{static_cast<std::uint32_t>(stage), static_cast<std::uint32_t>(update)};
        require_view(points.empty() || points.back().stage < point.stage ||
                         (points.back().stage == point.stage && points.back().update < point.update),
                     "epoch picture point order");
        points.push_back(point);
    }
    require_view(at_end(in), "epoch trailing picture points");
    return points;
}

}  // namespace vesk::portable::trace_plan
