/*
 * Plays the four recorded demos after a full start-up, using copies of the run's score and
 * configuration files. It traces every game frame and captures native pictures at set frames. Two
 * observers on the front end append start-up and configuration events to their own traces, and the
 * counts they keep show the logo completing once while every OP start-up completes before its
 * demo. For each demo the loop matches the game frame with the frame number, rebuilds the expected
 * input sample from the replay and requires the game to have consumed that same sample, writing
 * state, shake, splash and text-refresh rows. At the end the copies must equal the originals byte
 * for byte, and every trace must flush.
 */
#include "diagnostics/checks/demo_pictures.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/op_visits.hpp"
#include "frontend/view_main_picture.hpp"
#include "host/input_file.hpp"
#include "save/host_score.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vesk::portable {

namespace {

// Frame numbers after an advance (f + 1) at which native pictures are captured.
constexpr std::array<std::uint32_t, 10> kPictureFrames{1, 2, 3, 72, 73, 74, 1952, 3379, 3709, 3996};
// f runs from 0 to 3996 inclusive, so each demo gets 3997 advances before the wait for OP.
constexpr std::uint32_t kPictureLastFrame = 3996;
// Start-up event kinds the hook counts; kinds from kPictureStartupKinds upward have no name.
constexpr std::uint32_t kPictureLogoComplete = 24;
constexpr std::uint32_t kPictureStartupComplete = 25;
constexpr std::uint32_t kPictureStartupKinds = 26;

// What the start-up hook counts over the whole run.
struct PictureStartupCounts {
    // logo_complete must stay 1 for the whole run; complete reaches d before demo d and 5 after
    // the last return.
    std::uint32_t logo_complete = 0;
    std::uint32_t complete = 0;
};

// One row per frame, taken before the advance: T when the replay sample is the ended one, else I.
// Seed steps and ring samples are relative to their values at demo entry, so the row for frame 0
// shows 0 for both.
void picture_state_row(std::ofstream& out, const FrontEnd& front, std::uint32_t d, std::uint32_t f,
                       const demo::Sample& sample, std::uint64_t steps_base, std::uint64_t samples_base) {
    const gameplay::State& game = *front.game;
    const application::State& resident = front.application;
    const player::LifeState& life = game.lifecycle.life;
    out << d << ' ' << f << ' ' << (sample.ended ? 'T' : 'I') << ' ' << sample.input << ' '
        << unsigned{sample.second} << ' ' << unsigned{resident.stage} << ' '
        << op_visits::hex_text(game.score.score_digits.data(), game.score.score_digits.size()) << ' '
        << game.score.score_delta << ' ' << game.score.score_delta_frame << ' ' << resident.random.state << ' '
        << op_visits::hex_text(game.ring.bytes.data(), game.ring.bytes.size()) << ' ' << game.ring.position << ' '
        << game.movement.motion.current.x << ' ' << game.movement.motion.current.y << ' '
        << unsigned{game.score_state.power} << ' ' << unsigned{life.hit} << ' ' << unsigned{life.invincibility}
        << ' ' << unsigned{life.respawn} << ' ' << unsigned{game.score_state.lives} << ' '
        << unsigned{game.score_state.bombs} << ' ' << unsigned{resident.misses} << ' '
        << unsigned{resident.bombs_used} << ' ' << resident.random.steps - steps_base << ' '
        << game.ring.samples - samples_base << '\n';
}

// frames is printed as a signed 16-bit value and settle as a signed 8-bit value, so wrapped
// counters show as negative.
void picture_shake_row(std::ofstream& out, const gameplay::State& game, std::uint32_t d, std::uint32_t n) {
    out << d << ' ' << n << ' ' << game.shake.offset.x << ' ' << game.shake.offset.y << ' '
        << static_cast<std::int16_t>(game.shake.frames) << ' ' << int{static_cast<std::int8_t>(game.shake.settle)}
        << ' ' << game.shake_offset.offset.x << ' ' << game.shake_offset.offset.y << ' '
        << (game.shake_offset.active != 0 ? 1 : 0) << '\n';
}

// The splash cursor, then six fields for each ring in order.
void picture_splash_row(std::ofstream& out, const gameplay::State& game, std::uint32_t d, std::uint32_t n) {
    const item::Splashes& splashes = game.items.splashes;
    out << d << ' ' << n << ' ' << unsigned{splashes.cursor};
    for (const item::SplashRing& ring : splashes.rings) {
        out << ' ' << unsigned{ring.state} << ' ' << unsigned{ring.marker} << ' ' << ring.centre.x << ' '
            << ring.centre.y << ' ' << ring.radius << ' ' << ring.previous_radius;
    }
    out << '\n';
}

// close runs before the fail check, so an error raised while writing out the last buffer is also
// reported.
void picture_write_native(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    require_view(!out.fail(), "complete native display write");
}

// Repaints first, so the files show the state after the latest advance.
void picture_capture_native(FrontEnd& front, const std::filesystem::path& root, const std::string& name) {
    front.repaint();
    const Frame& frame = front.frame;
    require_view(frame.width == 640 && frame.height == 400 && frame.indices.size() == 256000 &&
                     frame.pixels.size() == 256000,
                 "complete native display extent");
    // Three bytes per pixel, taken from bits 23-16, 15-8 and 7-0: 0x00102030 becomes 10 20 30,
    // 768,000 bytes in all.
    Bytes rgb(3 * frame.pixels.size());
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(frame.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(frame.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(frame.pixels[i]);
    }
    // The text plane is built for the current demo number; its 8000-byte size is checked only
    // after the two picture files are written.
    const Bytes tram = main_text_plane(*front.game, front.application.demo_number).bytes();
    picture_write_native(root / (name + ".indices"), frame.indices.data(), frame.indices.size());
    picture_write_native(root / (name + ".rgb"), rgb.data(), rgb.size());
    require_view(tram.size() == 8000, "complete native TRAM extent");
    picture_write_native(root / (name + ".tram"), tram.data(), tram.size());
}

// Shared by the copy into the save directory and the final comparison, so a read failure reports
// the same text in both places.
constexpr const char* kConfigurationRead = "cannot read demo physical configuration";

Bytes picture_read_configuration(const std::filesystem::path& path) {
    return harness::read_check_input(path, input_file::kWhole, kConfigurationRead);
}

// The hooks write into streams of the run: they go before the streams do, a failure included.
struct PictureHooksScope {
    FrontEnd& front;
    ~PictureHooksScope() {
        front.sound_scene_observer = nullptr;
        front.startup_observer = nullptr;
    }
};

bool picture_flushed_good(std::ofstream& out) {
    out.flush();
    return !out.fail();
}

}  // namespace

void run_demo_picture_checks(const TitleRun& run, const std::filesystem::path& dir) {
    const char* fresh = "picture capture requires fresh muted full startup";
    require_view(run.assets.muted && run.assets.startup_pictures, fresh);
    harness::prepare_check_directory(dir, fresh);
    const std::filesystem::path root(dir);
    const std::filesystem::path save = root / "save";
    const std::filesystem::path source = harness::run_save_directory(run.assets);
    std::filesystem::create_directories(save);
    // The save files are read as every input is (a device or pipe at the name is refused unread).
    harness::copy_check_input(source / "ZEPHRA.SCR", save / "ZEPHRA.SCR", input_file::kWhole,
                              "cannot read demo physical score file", "cannot write demo save copy");
    harness::copy_check_input(source / "PAVO.CFG", save / "PAVO.CFG", input_file::kWhole, kConfigurationRead,
                              "cannot write demo save copy");
    // The assets are copied, pointed at the private save directory and switched to full start-up,
    // so the run writes only to the copies.
    MainAssets assets = run.assets;
    assets.save_dir = save;
    assets.startup = true;
    const TitleInputs& in = run.inputs;
    FrontEnd front(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets);

    std::ofstream startup_rows(root / "startup-events.txt", std::ios::binary | std::ios::trunc);
    require_view(startup_rows.is_open(), "cannot open demo startup trace");
    std::ofstream configuration_rows(root / "configuration-events.txt", std::ios::binary | std::ios::trunc);
    require_view(configuration_rows.is_open(), "cannot open demo configuration trace");
    configuration_rows << "VESK_CONFIGURATION_EVENTS 1\n";
    PictureStartupCounts counts;
    // Declared after startup_rows, configuration_rows and counts, which the observers capture by
    // reference, so its destructor runs first.
    const PictureHooksScope hooks{front};
    // Only configured events are traced: program, generation and the six options, with turbo
    // written as 0 or 1.
    front.sound_scene_observer = [&configuration_rows](const sound::SceneEvent& event) {
        if (event.kind != sound::SceneEvent::configured) return;
        const menu::Options& o = event.options;
        configuration_rows << static_cast<unsigned>(event.program) << ' ' << event.generation << ' '
                           << unsigned{o.rank} << ' ' << unsigned{o.lives} << ' ' << unsigned{o.bombs} << ' '
                           << unsigned{o.bgm} << ' ' << unsigned{o.se} << ' ' << (o.turbo != 0 ? 1 : 0) << '\n';
    };
    front.startup_observer = [&startup_rows, &counts, &front](const op_startup::Event& event) {
        const auto kind = static_cast<std::uint32_t>(event.kind);
        if (kind == kPictureLogoComplete) ++counts.logo_complete;
        if (kind == kPictureStartupComplete) ++counts.complete;
        // A kind without a name spoils the trace; the final write check reports it.
        if (kind >= kPictureStartupKinds) {
            startup_rows.setstate(std::ios::failbit);
            return;
        }
        // Each row holds the generation, the kind name, the event frame and the text refresh count
        // at that moment.
        startup_rows << front.application.generation << ' ' << op_startup::kind_name(event.kind) << ' '
                     << static_cast<std::uint32_t>(event.frame) << ' ' << front.text_refreshes << '\n';
    };

    front.enable_configuration();
    front.enable_registration();
    std::ofstream state(root / "state.txt", std::ios::binary | std::ios::trunc);
    std::ofstream displays(root / "displays.txt", std::ios::binary | std::ios::trunc);
    std::ofstream shake(root / "shake.txt", std::ios::binary | std::ios::trunc);
    std::ofstream splashes(root / "item-splashes.txt", std::ios::binary | std::ios::trunc);
    std::ofstream text_rows(root / "text-refreshes.txt", std::ios::binary | std::ios::trunc);
    require_view(text_rows.is_open(), "cannot open text refresh trace");
    text_rows << "VESK_TEXT_REFRESH 1 rate 32 native_origin 0 logical\n";
    require_view(state.is_open() && displays.is_open() && shake.is_open() && splashes.is_open(),
                 "cannot open demo picture trace");

    for (std::uint32_t d = 1; d <= 4; ++d) {
        // Waits at most 2000 refreshes for MAIN; the game must then be demo number d at frame 0.
        for (int n = 0; n < 2000 && !(front.screen == 2 && front.game != nullptr); ++n) front.advance(0, false);
        require_view(front.game != nullptr && front.application.demo_number == d && front.game->frame == 0,
                     "demo entry order");
        // Before demo d, the full OP start-up must have completed d times while the logo completed
        // only once.
        require_view(counts.logo_complete == 1 && counts.complete == d && front.application.logo_shown != 0,
                     "demo entry skipped full OP startup or repeated its resident logo");

        const std::uint64_t steps_base = front.application.random.steps;
        const std::uint64_t samples_base = front.game->ring.samples;
        // The replay is read separately from the game, so its sample for frame f can be compared
        // with the one the game consumed.
        const demo::Replay replay(assets.demos.at(d - 1));
        for (std::uint32_t f = 0; f <= kPictureLastFrame; ++f) {
            const std::uint32_t n = f + 1;
            // The text refresh count before the frame, and 1 when bit 0x20 or bit 0x40 is set in
            // it.
            text_rows << d << ' ' << f << ' ' << front.text_refreshes << ' '
                      << ((front.text_refreshes & 0x60) != 0 ? 1 : 0) << '\n';
            const demo::Sample sample = replay.sample(static_cast<std::uint16_t>(f), 0, 0);
            if (front.game->frame != f) throw std::runtime_error("demo frame extent");
            picture_state_row(state, front, d, f, sample, steps_base, samples_base);
            front.advance(0, false);
            if (front.game == nullptr) throw std::runtime_error("MAIN scene is not active");
            const gameplay::State& game = *front.game;
            // Shake and splash rows are skipped after the advance from frame 3996, giving rows for
            // n 1 to 3996 per demo.
            if (f < kPictureLastFrame) {
                picture_shake_row(shake, game, d, n);
                picture_splash_row(splashes, game, d, n);
            }
            // The game must have consumed exactly the replay's input and second for this frame;
            // any difference stops the run.
            if (game.demo_sample.input != sample.input || game.demo_sample.second != sample.second) {
                throw std::runtime_error("demo consumed sample");
            }
            if (std::find(kPictureFrames.begin(), kPictureFrames.end(), n) == kPictureFrames.end()) continue;
            const std::string name = "demo" + std::to_string(d) + "-frame" + std::to_string(n);
            picture_capture_native(front, root, name);
            // display_line is written as 0 when no sprites exist.
            displays << d << ' ' << n << ' ' << front.main_stage << ' ' << name << ' ' << game.lifecycle.life.tone
                     << ' ' << (front.sprites ? front.sprites->background.display_line : 0) << '\n';
        }
        // Up to 200 more refreshes, with no key sent, for the demo to leave MAIN on its own.
        for (int n = 0; n < 200 && front.application.program == application::Program::main; ++n) {
            front.advance(0, false);
        }
        require_view(front.application.program == application::Program::op, "natural demo exit");
    }
    // After the fourth demo, the fresh OP start-up runs to completion within 1000 refreshes,
    // making five completed start-ups.
    for (int n = 0; n < 1000 && front.startup != nullptr; ++n) front.advance(0, false);
    require_view(front.application.program == application::Program::op && counts.logo_complete == 1 &&
                     counts.complete == 5,
                 "final demo return did not complete fresh OP startup");

    {
        // The copies the run used must still equal the originals, so nothing in the run changed
        // the score or configuration content.
        const score_file::HostStore user(source);
        const score_file::HostStore own(save);
        require_view(user.image() == own.image(), "demo physical score drift");
    }
    require_view(picture_read_configuration(source / "PAVO.CFG") == picture_read_configuration(save / "PAVO.CFG"),
                 "demo physical configuration drift");

    bool traces = true;
    // Each stream is flushed before the result is combined, so one failure does not skip flushing
    // the rest.
    for (std::ofstream* out : {&state, &displays, &shake, &splashes}) traces = picture_flushed_good(*out) && traces;
    require_view(traces, "demo picture trace write failure");
    require_view(picture_flushed_good(text_rows), "text refresh trace write failure");
    require_view(picture_flushed_good(startup_rows), "demo startup trace write failure");
    require_view(picture_flushed_good(configuration_rows), "demo configuration trace write failure");
}

}  // namespace vesk::portable
