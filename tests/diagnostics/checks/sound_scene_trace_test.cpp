#include "diagnostics/checks/sound_scene_trace.hpp"

#include "diagnostics/checks/sound_option_checks.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace sst = vp::sound_scene_trace;

namespace {

std::vector<std::string> trace_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> trace_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// A front end over the synthetic game whose configuration finished setup with music mode 2 and
// the beeper effects, not yet in OP: enable() enters the OP sound scene.
struct SoundFront {
    SoundFront() : assets(vt::front_end_maine_assets(dir / "save", false)) {
        vp::sound_option_checks::seed_sound_configuration(dir / "save", 2, 2);
        front = vt::front_end(&assets);
    }
    void enable() {
        front->enable_configuration();
        front->enable_registration();
    }
    vt::TempDir dir;
    vp::MainAssets assets;
    std::unique_ptr<vp::FrontEnd> front;
};

class RefusingTraceBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

}  // namespace

TEST(SoundSceneTrace, LineFields) {
    struct Case {
        const char* name;
        vp::sound::SceneEvent event;
        std::string expected;
    };
    vp::sound::SceneEvent load;
    load.kind = vp::sound::SceneEvent::action_done;
    load.program = vp::application::Program::op;
    load.generation = 7;
    load.action = vp::sound::Action{4, 0x0600, "op"};
    vp::sound::SceneEvent configured;
    configured.kind = vp::sound::SceneEvent::configured;
    configured.program = vp::application::Program::maine;
    configured.generation = 3;
    configured.options = vp::menu::Options{1, 3, 2, 0, 2, 1};
    vp::sound::SceneEvent measure;
    measure.kind = vp::sound::SceneEvent::measure_seen;
    measure.program = vp::application::Program::main;
    measure.generation = 65536;
    measure.measure = {65535, 12};
    vp::sound::SceneEvent left;
    left.kind = vp::sound::SceneEvent::left;
    left.program = vp::application::Program::op;
    left.generation = 1;
    const Case cases[] = {
        {"empty name", left, "1 0 1 1 0 - 2 1 0 0\n"},
        {"name unchanged", load, "3 0 7 4 1536 op 2 1 0 0\n"},
        {"options", configured, "2 2 3 1 0 - 0 2 0 0\n"},
        {"measure", measure, "4 1 65536 1 0 - 2 1 65535 12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sst::line(c.event, nullptr), c.expected);
    }

}

// The trace on a live front end: the OP entry with its snapshots, the beeper's effect file in the
// name buffer, and the OP leaving with the short form.
TEST(SoundSceneTrace, RecordsEntryLoadAndLeave) {
    SoundFront f;
    std::ostringstream out;
    sst::attach_sound_scene_trace(*f.front, out);
    f.enable();
    const std::vector<std::string> lines = trace_lines(out.str());
    ASSERT_FALSE(lines.empty());

    // "entered" already shows the OP runtime: eighteen fields, the effect slot idle, no file yet.
    const std::vector<std::string> entered = trace_fields(lines[0]);
    ASSERT_EQ(entered.size(), 18u) << lines[0];
    EXPECT_EQ(std::vector<std::string>(entered.begin(), entered.begin() + 10),
              (std::vector<std::string>{"0", "0", "1", "1", "0", "-", "2", "1", "0", "0"}));
    EXPECT_EQ(entered[14], "255");
    EXPECT_EQ(entered[16], std::string(26, '0'));
    EXPECT_EQ(entered[17], "0");

    // The effect file of the entry, loaded in beeper mode: "pavo" "." "efs" and five zero bytes
    // in every later line, and the synthetic game's fifteen effects in the beeper.
    std::size_t load = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = trace_fields(lines[i]);
        ASSERT_EQ(fields.size(), 18u) << lines[i];
        EXPECT_EQ(fields[1], "0");
        EXPECT_EQ(fields[2], "1");
        if (fields[0] == "3" && fields[3] == "4" && fields[4] == "2816" && fields[5] == "pavo") load = i;
    }
    ASSERT_LT(load + 1, lines.size()) << out.str();
    const std::vector<std::string> after = trace_fields(lines[load + 1]);
    EXPECT_EQ(after[11], "2");  // beeper effect mode
    EXPECT_EQ(after[16], "7061766f2e656673" + std::string(10, '0'));
    EXPECT_EQ(after[17], "15");

    // "left": the front end has dropped the runtime, so the line has no snapshot.
    out.str("");
    f.front->timeline->leave();
    EXPECT_EQ(out.str(), "1 0 1 1 0 - 2 1 0 0\n");
    // Any other event without a runtime fails before a byte is written.
    vt::expect_throw_message<std::runtime_error>([&] { f.front->timeline->measure(1, 2); },
                                                 "sound owner absent at request");
    EXPECT_EQ(out.str(), "1 0 1 1 0 - 2 1 0 0\n");
}

// Attaching replaces the sound-scene hook and clears the mono hook; a failing stream or file
// ends the run with the trace's message.
TEST(SoundSceneTrace, AttachReplacesHooksAndChecksItsSink) {
    struct Case {
        const char* name;
        int sink;  // 0 second stream, 1 refusing stream, 2 file on a full device
        const char* failure;
    };
    const Case cases[] = {
        {"second attach", 0, nullptr},
        {"refusing stream", 1, "sound scene trace write"},
        {"full device", 2, "sound scene trace write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFront f;
        f.enable();
        f.front->mono_observer = [](vp::application::Program, std::uint32_t, const std::vector<std::int16_t>&) {};
        std::ostringstream first;
        sst::attach_sound_scene_trace(*f.front, first);
        EXPECT_FALSE(f.front->mono_observer);

        std::ostringstream second;
        RefusingTraceBuffer refusing;
        std::ostream refused(&refusing);
        std::unique_ptr<vp::harness::CheckedWriter> full;
        if (c.sink == 0) sst::attach_sound_scene_trace(*f.front, second);
        if (c.sink == 1) sst::attach_sound_scene_trace(*f.front, refused);
        if (c.sink == 2) {
            full = std::make_unique<vp::harness::CheckedWriter>("/dev/full", sst::kTraceWrite, sst::kTraceWrite);
            sst::attach_sound_scene_trace(*f.front, *full);
        }
        // The cursor effect of one Up on the title menu.
        const auto key = [&] { f.front->input(vp::menu::Input::up); };
        if (c.sink == 1) {
            vt::expect_throw_message<std::runtime_error>(key, c.failure);
        } else {
            key();
        }
        if (c.sink == 2) vt::expect_throw_message<std::runtime_error>([&] { full->close(); }, c.failure);
        EXPECT_EQ(first.str(), "");
        if (c.sink == 0) {
            const std::vector<std::string> fields = trace_fields(second.str());
            ASSERT_EQ(fields.size(), 18u) << second.str();
            EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 10),
                      (std::vector<std::string>{"3", "0", "1", "2", "1", "-", "2", "1", "0", "0"}));
        }
    }
    // A trace file that cannot be created.
    vt::TempDir dir;
    vt::expect_throw_message<std::runtime_error>(
        [&] { vp::harness::CheckedWriter file(dir / "missing" / "sound.txt", sst::kTraceWrite, sst::kTraceWrite); },
        "sound scene trace write");
}
