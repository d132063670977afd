/*
 * Feeds small text files to each trace-plan reader and checks that each one is either accepted or
 * refused with one exact std::runtime_error message, so that every message the readers can raise
 * has a file that produces it. The read_* helpers drive the step-by-step readers the way a trace
 * consumes them: the constructor reads the header, next is called once per expected step in order,
 * and finish then refuses leftover input. The one-shot readers are called directly with fixed
 * limits. A second test checks that a parsed header and parsed wait cues keep the values written
 * in the text.
 */
#include "diagnostics/traces/trace_plans.hpp"

#include "support/expect_throw.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

namespace tp = vesk::portable::trace_plan;

// Reads a whole ordinary inputs file as the trace does.
void read_inputs(std::istream& in) {
    // The constructor reads the header line. The cases show that a header with fewer than four
    // fields, or with an updates count of 0 or 65536, is refused here, before any input line is
    // read.
    tp::OrdinaryInputs inputs(in);
    for (std::uint32_t k = 0; k <= inputs.updates; ++k) inputs.next(k);
    // finish is what reports text after the last expected line, as the case ending in "end" shows.
    inputs.finish();
}

// Display times are numbered from 1, unlike ordinary inputs, so exactly `updates` lines numbered
// 1..updates are read.
void read_times(std::istream& in, std::uint32_t updates) {
    tp::DisplayTimes times(in, updates);
    for (std::uint32_t k = 1; k <= updates; ++k) times.next(k);
    // With updates = 2, a third line "3 7" reaches finish and is refused as a trailing time.
    times.finish();
}

void read_epoch(std::istream& in) {
    tp::EpochPlan plan(in);
    // The text passed with each step is the same message the cases expect for a bad Stage2 input
    // line, such as a line numbered 2 where 1 is due.
    for (std::uint32_t i = 0; i < plan.budget; ++i) plan.next(i, "epoch Stage2 input/order/width");
    plan.finish();
}

void read_clear(std::istream& in) {
    tp::ClearPlan clear(in);
    // A version-1 clear plan ends with its header: no step and no finish runs. The cases still
    // refuse a version-1 file with an input line after it as trailing clear input, so that refusal
    // must come from the constructor itself.
    if (clear.version == 1) return;
    for (std::uint32_t j = 0; j < clear.budget; ++j) clear.next(j);
    clear.finish();
}

// One row of the table: the file text, the reader that consumes it and the message it must raise.
struct PlanCase {
    const char* text;
    std::function<void(std::istream&)> read;
    const char* message;  // empty: accepted
};

// Each reader is wrapped in a lambda that binds the limits its call needs, so one table can pair
// any file with any reader.
TEST(TracePlans, EveryMessageWithAMinimalFile) {
    const auto inputs = [](std::istream& in) { read_inputs(in); };
    const auto pictures = [](std::istream& in) { (void)tp::read_picture_frames(in, 3); };
    const auto times = [](std::istream& in) { read_times(in, 2); };
    const auto epoch = [](std::istream& in) { read_epoch(in); };
    // The third argument selects the Stage3 rules and their messages. With true, a wait count of 0
    // is accepted; with false, the same header is refused.
    const auto waits = [](std::istream& in) { (void)tp::read_waits(in, 5, false); };
    const auto waits3 = [](std::istream& in) { (void)tp::read_waits(in, 5, true); };
    const auto clear = [](std::istream& in) { read_clear(in); };
    // The last argument differs between the two wrappers. With 2, the cases check point order and
    // trailing points; with 0, a picture naming stage 2 is refused.
    const auto epoch_pictures = [](std::istream& in) { (void)tp::read_pictures(in, 4, 0); };
    const auto epoch_pictures3 = [](std::istream& in) { (void)tp::read_pictures(in, 4, 2); };
    const std::vector<PlanCase> cases = {
        {"599 1 1 1\n0 12303 1\n1 0 0\n", inputs, ""},  // 12303 = 0x300F
        {"600 1 0 0\n0 0 0\n1 0 0\n", inputs, "ordinary FrontEnd plan header"},
        {"0 0 0 0\n0 0 0\n", inputs, "ordinary FrontEnd plan header"},
        {"0 65536 0 0\n", inputs, "ordinary FrontEnd plan header"},
        {"0 1 2 0\n", inputs, "ordinary FrontEnd plan header"},
        {"0 1 0\n", inputs, "ordinary FrontEnd plan header"},
        {"0 1 0 0\n0 64 0\n1 0 0\n", inputs, "ordinary FrontEnd input/order/width"},  // bit 0x40
        {"0 1 0 0\n0 65536 0\n1 0 0\n", inputs, "ordinary FrontEnd input/order/width"},
        {"0 2 0 0\n0 0 0\n2 0 0\n3 0 0\n", inputs, "ordinary FrontEnd input/order/width"},  // index gap
        {"0 1 0 0\n0 0 2\n1 0 0\n", inputs, "ordinary FrontEnd input/order/width"},
        {"0 1 0 0\n0 0 0\n", inputs, "ordinary FrontEnd input/order/width"},
        {"0 1 0 0\n0 0 0\n1 0 0\nend\n", inputs, "ordinary FrontEnd trailing input"},

        {"1 3\n", pictures, ""},
        {"0 2\n", pictures, "ordinary picture frame order/extent"},  // picture 0
        {"2 2\n", pictures, "ordinary picture frame order/extent"},
        {"4\n", pictures, "ordinary picture frame order/extent"},
        {" \n", pictures, "ordinary picture plan syntax/extent"},
        {"1 two\n", pictures, "ordinary picture plan syntax/extent"},

        {"VESK_DISPLAY_NS 1 2 17723227\n1 17723227\n2 35446454\n", times, ""},
        {"VESK_DISPLAY_NS 1 2 17723228\n", times, "recorded display header/period/extent"},  // period
        {"VESK_DISPLAY_NS 1 3 17723227\n", times, "recorded display header/period/extent"},
        {"VESK_DISPLAY_NS 2 2 17723227\n", times, "recorded display header/period/extent"},
        {"VESK_DISPLAY 1 2 17723227\n", times, "recorded display header/period/extent"},
        {"VESK_DISPLAY_NS 1 2 17723227\n1 9223372036854775808\n2 1\n", times, "recorded display time order/width"},
        {"VESK_DISPLAY_NS 1 2 17723227\n1 9223372036854775806\n2 9223372036854775807\n", times, ""},
        {"VESK_DISPLAY_NS 1 2 17723227\n1 5\n2 5\n", times, "recorded display time order/width"},
        {"VESK_DISPLAY_NS 1 2 17723227\n2 5\n", times, "recorded display time order/width"},
        {"VESK_DISPLAY_NS 1 2 17723227\n1 5\n2 6\n3 7\n", times, "recorded display trailing time"},

        {"VESK_STAGE_EPOCH 1 2 32 0\n0 1 0\n1 65535 0\n", epoch, ""},
        {"VESK_STAGE_EPOCH 1 0 32 0\n", epoch, "epoch fixture header/input"},
        {"VESK_STAGE_EPOCH 1 1 32 1\n0 0 0\n", epoch, "epoch fixture header/input"},
        {"VESK_STAGE_EPOCH 2 1 32 0\n0 0 0\n", epoch, "epoch fixture header/input"},
        {"VESK_STAGE_EPOCH 1 1 65536 0\n0 0 0\n", epoch, "epoch fixture header/input"},
        {"VESK_STAGE_EPOCH 1 2 0 0\n0 0 0\n1 0 1\n", epoch, "epoch Stage2 input/order/width"},
        {"VESK_STAGE_EPOCH 1 2 0 0\n0 0 0\n2 0 0\n", epoch, "epoch Stage2 input/order/width"},
        {"VESK_STAGE_EPOCH 1 1 0 0\n0 0 0\n1 0 0\n", epoch, "epoch trailing input"},

        {"VESK_STAGE_WAITS 1 2\n1 dialogue\n4 continue\n", waits, ""},
        {"VESK_STAGE_WAITS 1 0\n", waits, "epoch wait plan header"},
        {"VESK_STAGE_WAITS 1 17\n", waits, "epoch wait plan header"},  // wait count 17
        {"VESK_STAGE_WAITS 1 1\n0 dialogue\n", waits, "epoch wait cue kind/order/extent"},
        {"VESK_STAGE_WAITS 1 1\n5 dialogue\n", waits, "epoch wait cue kind/order/extent"},
        {"VESK_STAGE_WAITS 1 1\n2 pause\n", waits, "epoch wait cue kind/order/extent"},
        {"VESK_STAGE_WAITS 1 2\n2 dialogue\n2 continue\n", waits, "epoch wait cue kind/order/extent"},
        {"VESK_STAGE_WAITS 1 1\n2 dialogue\n3 dialogue\n", waits, "epoch trailing wait cues"},
        {"VESK_STAGE_WAITS 1 0\n", waits3, ""},
        {"VESK_STAGE_WAITS 1 17\n", waits3, "epoch Stage3 wait header"},
        {"VESK_STAGE_WAITS 1 1\n9 continue\n", waits3, "epoch Stage3 wait kind/order/extent"},
        {"VESK_STAGE_WAITS 1 0\n1 dialogue\n", waits3, "epoch trailing Stage3 wait cues"},

        {"VESK_STAGE_CLEAR 1 1 0 0\n", clear, ""},
        {"VESK_STAGE_CLEAR 1 2 0 0\n", clear, "epoch clear plan header/input"},  // version 1, budget 2
        {"VESK_STAGE_CLEAR 3 1 0 0\n", clear, "epoch clear plan header/input"},
        {"VESK_STAGE_CLEAR 2 1 0 1\n0 0 0\n", clear, "epoch clear plan header/input"},
        {"VESK_STAGE_CLEAR 1 1 0 0\n0 0 0\n", clear, "epoch trailing clear input"},
        {"VESK_STAGE_CLEAR 2 2 32 0\n0 32 0\n1 0 0\n", clear, ""},
        {"VESK_STAGE_CLEAR 2 2 32 0\n0 32 0\n1 0 1\n", clear, "epoch Stage3 input/order/width"},
        {"VESK_STAGE_CLEAR 2 1 32 0\n0 32 0\n1 0 0\n", clear, "epoch trailing Stage3 inputs"},

        {"VESK_STAGE_PICTURES 1 2\n1 1\n1 4\n", epoch_pictures, ""},
        {"VESK_STAGE_PICTURES 1 0\n", epoch_pictures, "epoch picture header/extent"},
        {"VESK_STAGE_PICTURES 1 129\n", epoch_pictures, "epoch picture header/extent"},
        {"VESK_STAGE_PICTURES 1 1\n1 0\n", epoch_pictures, "epoch picture stage/frame extent"},  // picture 0
        {"VESK_STAGE_PICTURES 1 1\n1 5\n", epoch_pictures, "epoch picture stage/frame extent"},
        {"VESK_STAGE_PICTURES 1 1\n2 1\n", epoch_pictures, "epoch picture stage/frame extent"},  // no clear plan
        {"VESK_STAGE_PICTURES 1 2\n1 3\n2 1\n", epoch_pictures3, ""},
        {"VESK_STAGE_PICTURES 1 2\n2 1\n1 3\n", epoch_pictures3, "epoch picture point order"},
        {"VESK_STAGE_PICTURES 1 2\n1 3\n1 3\n", epoch_pictures3, "epoch picture point order"},
        {"VESK_STAGE_PICTURES 1 1\n1 3\n1 4\n", epoch_pictures3, "epoch trailing picture points"},
    };
    // Each case gets its own fresh stream, so a read that fails halfway leaves nothing behind for
    // the next case.
    for (const PlanCase& c : cases) {
        // Puts the file text on every failure report, so the failing row can be found in the
        // table.
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        // message is a C string; an empty one selects the accept path.
        if (std::string(c.message).empty()) {
            EXPECT_NO_THROW(c.read(in));
        } else {
            // The expectation names the exception type as well as the text, so the error must be a
            // std::runtime_error carrying exactly this wording.
            expect_throw_message<std::runtime_error>([&] { c.read(in); }, c.message);
        }
    }
}

TEST(TracePlans, HeadersKeepTheirValues) {
    // The four header fields map in order to wait, updates, character and shot, with 1 and 0 read
    // as true and false.
    std::istringstream in("17 2 1 0\n");
    const tp::OrdinaryInputs inputs(in);
    EXPECT_EQ(inputs.wait, 17u);
    EXPECT_EQ(inputs.updates, 2u);
    EXPECT_TRUE(inputs.character);
    EXPECT_FALSE(inputs.shot);
    EXPECT_EQ(tp::default_picture_frames().size(), 38u);

    std::istringstream waits("VESK_STAGE_WAITS 1 2\n3 dialogue\n7 continue\n");
    // 8 is the extent the cue frames are checked against; both 3 and 7 lie within it.
    const std::vector<tp::WaitCue> cues = tp::read_waits(waits, 8, false);
    ASSERT_EQ(cues.size(), 2u);
    // Cues compare as the pair of frame number and kind word, so the second cue must be exactly
    // frame 7 with "continue".
    EXPECT_EQ(cues[1], (tp::WaitCue{7, "continue"}));
}

}  // namespace
}  // namespace vesk::test
