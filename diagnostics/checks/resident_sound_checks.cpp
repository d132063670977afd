/*
 * Runs the resident-sound diagnostic mode: a guard on the run, a mono transport check, a
 * muted-output check, nine RouteCase runs over every stored music and effect mode pair, then the
 * measure-wait checks. Each check builds its own FrontEnd on a copy of the run's assets and
 * installs a device factory. The capturing device compares each push with the block that the
 * check's audio observer copied into the shared PcmCapture, so the observer must fill that block
 * before the output pushes it. A RouteCase must call open_first, op_to_main, fresh_op and
 * check_totals in that order, because each step uses the front ends, writers and totals that the
 * earlier steps left behind.
 */
#include "diagnostics/checks/resident_sound_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/check_streams.hpp"
#include "diagnostics/checks/measure_wait_checks.hpp"
#include "diagnostics/checks/sound_option_checks.hpp"
#include "frontend/view_bmp.hpp"
#include "frontend/view_state.hpp"

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

namespace vesk::portable::resident_sound_checks {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kMusicRoomLimit = 300;
// Upper bound on refreshes in the MAINE loop, which otherwise ends once the program leaves MAINE.
constexpr unsigned kMaineLimit = 300;

// The samples of a block as the ".pcm" dumps hold them: left then right, 16-bit little-endian.
Bytes resident_pcm_bytes(const std::vector<pmd::StereoSample>& block) {
    Bytes bytes;
    // Each frame takes four bytes, two per channel: a 512-frame block becomes 2048 bytes.
    bytes.reserve(block.size() * 4);
    for (const pmd::StereoSample& frame : block) {
        for (const std::int16_t value : {frame.left, frame.right}) {
            // The unsigned cast keeps the two's-complement bits so the shift is well defined: -2
            // becomes 0xFFFE and is written as 0xFE then 0xFF.
            const auto bits = static_cast<std::uint16_t>(value);
            bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
    }
    return bytes;
}

// The FrontEnd receives the address of `assets`. Every caller here declares its MainAssets before
// the front end, so the assets outlive the front end that is built on them.
std::unique_ptr<FrontEnd> resident_front_end(const TitleRun& run, const MainAssets& assets) {
    const TitleInputs& in = run.inputs;
    return std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets);
}

// Frames of a front end's stereo blocks by the generation of the timeline that mixed them.
using GenerationFrames = std::map<std::uint32_t, std::uint64_t>;

// A generation that never mixed a block reads as 0 without being inserted into the map, so
// check_totals treats absent and empty alike.
std::uint64_t generation_frames(const GenerationFrames& totals, std::uint32_t generation) {
    const auto found = totals.find(generation);
    return found == totals.end() ? 0 : found->second;
}

// The resident driver's PCM cycle count, written as the chip clock in state.txt and compared
// before and after MAINE.
std::uint64_t driver_cycles(const sound::ResidentPmd& resident) { return resident.pcm.pcm.cycles(); }

// Without a resident driver the beeper's mono blocks reach the device on both
// channels.
void check_mono_transport(const TitleRun& run) {
    // The run guard demands a muted run with a profile. Resetting the profile removes the resident
    // driver, and unmuting lets the output ask the capturing factory for a device.
    MainAssets copy = run.assets;
    copy.pmd_profile.reset();
    copy.muted = false;
    PcmCapture capture;
    const std::unique_ptr<FrontEnd> front = resident_front_end(run, copy);
    front->enable_audio_output(capturing_factory(capture));
    front->sound_scene_observer = nullptr;
    // Each mono sample is copied to both channels, so the device accepts a push only if the output
    // doubled the beeper block the same way: {5, -3} must arrive as {5,5}, {-3,-3}.
    front->mono_observer = [&capture](application::Program, std::uint32_t, const std::vector<std::int16_t>& mono) {
        capture.block.resize(mono.size());
        for (std::size_t i = 0; i < mono.size(); ++i) capture.block[i] = {mono[i], mono[i]};
    };
    harness::refresh(*front, 0);
    harness::refresh(*front, 0);
    const audio::Output& output = *front->audio_output;
    // Exactly one device, some frames pushed, no failure latched, and every pushed frame counted
    // as played.
    require_view(capture.devices_made == 1 && capture.pushed_frames > 0 && !output.failed &&
                     output.played == capture.pushed_frames,
                 "nonresident mono transport");
}

// A muted front end offers its blocks to the output, which never calls the factory.
void check_muted_front_end(const TitleRun& run) {
    MainAssets copy = run.assets;
    // The muted factory throws on any call, so `calls` counts every attempt to open a device.
    copy.muted = true;
    int calls = 0;
    const std::unique_ptr<FrontEnd> front = resident_front_end(run, copy);
    front->enable_audio_output(muted_factory(calls));
    harness::refresh(*front, 0);
    front->repaint();
    if (front->application.program == application::Program::op) front->close_window();
    const audio::Output& output = *front->audio_output;
    // A nonzero `offered` proves that blocks were produced and handed to the output, while zero
    // calls and zero creations show that no device was requested.
    require_view(calls == 0 && output.offered != 0 && output.creations == 0 && !output.failed,
                 "muted frontend opened backend");
}

// Stored modes 0 and 1 are expected unchanged; a stored 2 is expected as 1 on an opn board and as
// 2 on any other board, so m=2 on Board::opn gives 1.
std::uint8_t expected_music_mode(std::uint8_t m, pmd::Board board) {
    if (m < 2) return m;
    return board == pmd::Board::opn ? 1 : 2;
}

// The loop has no bound, so the target item must be reachable by repeated down presses.
void resident_menu_down_to(FrontEnd& front, std::uint8_t cursor) {
    while (front.menu.cursor != cursor) front.input(menu::Input::down);
}

// One route case: the files it writes, its two front ends and what their hooks count.
class RouteCase {
public:
    // For example, m=2 and e=1 give the name "2-1", the folder dir/2-1 and c_ = 3 % 2 = 1.
    RouteCase(const TitleRun& run, const fs::path& dir, std::uint8_t m, std::uint8_t e)
        : run_(run),
          name_(std::to_string(m) + '-' + std::to_string(e)),
          dir_(dir / name_),
          m_(m),
          e_(e),
          c_(static_cast<std::uint32_t>((m + e) % 2)) {}

    void run();

private:
    void open_first();
    void on_first_block(application::Program program, std::uint32_t generation,
                        const std::vector<pmd::StereoSample>& block);
    void op_to_main();
    void fresh_op();
    void check_totals();
    const std::shared_ptr<sound::ResidentPmd>& resident_of(const FrontEnd& front) const {
        return front.timeline->resident;
    }

    const TitleRun& run_;
    std::string name_;
    fs::path dir_;
    std::uint8_t m_;
    std::uint8_t e_;
    // Character value: 1 adds a right press on the way into MAIN, and it is also passed to the
    // registration fixture.
    std::uint32_t c_;
    // Assets shared by both front ends, with the case save folder. It is declared before first_
    // and second_, so it is destroyed after them.
    MainAssets copy_;
    PcmCapture first_capture_;
    PcmCapture second_capture_;
    // Frames by generation for each front end, filled by their stereo observers.
    GenerationFrames first_frames_;
    GenerationFrames second_frames_;
    // Total frames of the first front end's blocks; check_totals requires the device's pushed and
    // played counts to equal it.
    std::uint64_t case_frames_ = 0;
    // Opened in open_first and closed in run only after the observer that writes to them has been
    // removed.
    std::unique_ptr<harness::CheckedWriter> mixed_;
    std::unique_ptr<harness::CheckedWriter> state_;
    std::unique_ptr<FrontEnd> first_;
    std::unique_ptr<FrontEnd> second_;
    // Kept so later steps can require that a program change left the same driver object in the
    // timeline.
    std::shared_ptr<sound::ResidentPmd> first_resident_;
    std::shared_ptr<sound::ResidentPmd> second_resident_;
};

// Copies the block into first_capture_ first so the device can compare the push against it; the
// totals it adds to are the ones check_totals holds against the device.
void RouteCase::on_first_block(application::Program program, std::uint32_t generation,
                               const std::vector<pmd::StereoSample>& block) {
    first_capture_.block = block;
    state_->write("BLOCK " + std::to_string(static_cast<unsigned>(program)) + ' ' + std::to_string(generation) + ' ' +
                  std::to_string(block.size()) + '\n');
    first_frames_[generation] += block.size();
    case_frames_ += block.size();
    mixed_->write(resident_pcm_bytes(block));
}

// The case's save folder and first front end, up to the OP capture: the stored modes detected,
// and repaints that move neither the chip nor the output.
void RouteCase::open_first() {
    fs::create_directories(dir_);
    const fs::path save = dir_ / "save";
    copy_ = run_.assets;
    copy_.muted = false;
    // The save folder lies inside the case folder, so each of the nine cases seeds and writes its
    // own configuration.
    copy_.save_dir = save;
    // Seeded before the front end exists; the runtime modes checked after the first refresh must
    // match these stored values.
    sound_option_checks::seed_sound_configuration(save, m_, e_);

    first_ = resident_front_end(run_, copy_);
    FrontEnd& front = *first_;
    front.enable_audio_output(capturing_factory(first_capture_));
    // Both writers use the incomplete-captures message, the same one check_totals raises.
    mixed_ = std::make_unique<harness::CheckedWriter>(dir_ / "mixed.pcm", kCapturesIncomplete, kCapturesIncomplete);
    state_ = std::make_unique<harness::CheckedWriter>(dir_ / "state.txt", kCapturesIncomplete, kCapturesIncomplete);
    // The lambda captures `this`, so the RouteCase must stay in place while first_ can still call
    // it.
    front.stereo_observer = [this](application::Program program, std::uint32_t generation,
                                   const std::vector<pmd::StereoSample>& block) {
        on_first_block(program, generation, block);
    };
    front.enable_configuration();
    front.enable_registration();
    harness::refresh(front, 0);
    require_view(front.timeline->resident != nullptr, "actual frontend omitted resident PMD");
    first_resident_ = front.timeline->resident;

    const sound::Runtime* runtime = front.timeline->runtime.get();
    // The music mode goes through expected_music_mode with the board of the run's own profile; the
    // effect mode must match the stored e_ unchanged.
    require_view(runtime != nullptr &&
                     runtime->control.music_mode == expected_music_mode(m_, run_.assets.pmd_profile->board) &&
                     runtime->control.effect_mode == e_,
                 "actual profile/config mode detection");

    const std::uint64_t samples = first_resident_->pcm.pcm.samples();
    const std::uint64_t pushed = first_capture_.pushed_frames;
    front.repaint();
    front.repaint();
    // Two repaints must leave the driver's sample count and the pushed frames unchanged: drawing a
    // frame does not advance audio.
    require_view(first_resident_->pcm.pcm.samples() == samples && first_capture_.pushed_frames == pushed,
                 "repaint advanced resident/output clock");
    write_bmp(dir_ / "op.bmp", front.frame);
}

// The Music Room and back, then MAIN, all on the first front end's one resident driver.
void RouteCase::op_to_main() {
    FrontEnd& front = *first_;
    resident_menu_down_to(front, menu::item_music_room);
    front.input(menu::Input::confirm);
    for (unsigned i = 0; i < kMusicRoomLimit && front.music; ++i) {
        // A dialog key is sent at i=7 and Esc at i=40, 100, 160 and so on; every other refresh
        // gets no host input.
        harness::refresh(front, i % 60 == 40 ? harness::kHostEsc : i == 7 ? harness::kHostDialog : 0);
    }
    // Leaving the Music Room must keep generation 1 and the same resident driver.
    require_view(!front.music && front.application.generation == 1 && resident_of(front) == first_resident_,
                 "Music Room changed process/resident ownership");

    resident_menu_down_to(front, menu::item_start);
    front.input(menu::Input::confirm);
    if (c_ == 1) front.input(menu::Input::right);
    front.input(menu::Input::confirm);
    front.input(menu::Input::confirm);
    // Entering MAIN raises the generation to 2 while the resident pointer stays the first one.
    require_view(front.application.program == application::Program::main && front.game != nullptr &&
                     front.application.generation == 2 && resident_of(front) == first_resident_,
                 "ordinary MAIN lost PMD lifetime");

    // Frames mixed during these refreshes count under generation 2, which check_totals requires to
    // be nonzero.
    for (int n = 0; n < 12; ++n) harness::refresh(front, harness::kHostShot);
    for (int n = 0; n < 12; ++n) harness::refresh(front, harness::kHostBomb);
    front.repaint();
    write_bmp(dir_ / "main.bmp", front.frame);
    const sound::Runtime* runtime = front.timeline->runtime.get();
    require_view(runtime != nullptr, "ordinary MAIN lost PMD lifetime");
    // Writes the "MAIN music effect chip-clock" line.
    state_->write("MAIN " + std::to_string(runtime->control.music_mode) + ' ' +
                  std::to_string(runtime->control.effect_mode) + ' ' + std::to_string(driver_cycles(*first_resident_)) +
                  '\n');
    if (front.application.program == application::Program::op) front.close_window();
}

// The second front end: a seeded name entry in MAINE, then a fresh OP, the driver's clock running on.
void RouteCase::fresh_op() {
    // Built on the same copy_, so the second front end opens the save folder the first one used.
    second_ = resident_front_end(run_, copy_);
    FrontEnd& front = *second_;
    front.enable_audio_output(capturing_factory(second_capture_));
    // Unlike the first observer, this one writes nothing to the case files; it only feeds the
    // device comparison and the per-generation totals.
    front.stereo_observer = [this](application::Program, std::uint32_t generation,
                                   const std::vector<pmd::StereoSample>& block) {
        second_capture_.block = block;
        second_frames_[generation] += block.size();
    };
    front.enable_configuration();
    front.enable_registration();
    harness::refresh(front, 0);
    second_resident_ = front.timeline->resident;

    front.seed_registration_fixture(c_, 1, 1);
    const sound::Runtime* runtime = front.timeline->runtime.get();
    // After seeding, the program must be MAINE with the same resident driver and an empty beeper.
    require_view(front.application.program == application::Program::maine && second_resident_ != nullptr &&
                     resident_of(front) == second_resident_ && runtime != nullptr && runtime->beeper.loaded == 0,
                 "MAINE must preserve PMD but initialize empty beeper");

    const std::uint64_t clock = driver_cycles(*second_resident_);
    for (unsigned j = 0; j < kMaineLimit && front.application.program == application::Program::maine; ++j) {
        // Esc is sent at j=7, 19, 31 and so on until the program leaves MAINE or the limit is
        // reached.
        harness::refresh(front, j % 12 == 7 ? harness::kHostEsc : 0);
    }
    // The fresh OP must be generation 4, keep the driver, and show its cycle count past the value
    // read before MAINE.
    require_view(front.application.program == application::Program::op && front.application.generation == 4 &&
                     resident_of(front) == second_resident_ && driver_cycles(*second_resident_) > clock,
                 "score close/fresh OP reset resident clock");

    front.repaint();
    write_bmp(dir_ / "fresh-op.bmp", front.frame);
    // case_frames_ here is the first front end's total, since only its observer adds to it.
    state_->write("FRESH " + std::to_string(front.application.generation) + ' ' +
                  std::to_string(driver_cycles(*second_resident_)) + ' ' + std::to_string(case_frames_) + '\n');
    harness::refresh(front, 0);
}

// Every mixed frame reached its device once and in order, and the captures hold every process.
void RouteCase::check_totals() {
    const audio::Output& first = *first_->audio_output;
    const audio::Output& second = *second_->audio_output;
    // The first output must have played exactly case_frames_ with nothing dropped. The second must
    // have one device and frames under generations 1, 3 and 4.
    require_view(first_capture_.pushed_frames == case_frames_ && first_capture_.devices_made == 1 && !first.failed &&
                     first.played == case_frames_ && first.dropped == 0 && second_capture_.devices_made == 1 &&
                     generation_frames(second_frames_, 1) != 0 && generation_frames(second_frames_, 3) != 0 &&
                     generation_frames(second_frames_, 4) != 0 && !second.failed,
                 "mixed transport/order across OP MAIN MAINE fresh OP");
    // Buffered bytes reach the files before they are judged complete.
    mixed_->flush();
    state_->flush();
    // Checked after the flush: the first front end must have mixed frames in both generation 1
    // (OP) and generation 2 (MAIN).
    require_view(case_frames_ != 0 && generation_frames(first_frames_, 1) != 0 &&
                     generation_frames(first_frames_, 2) != 0,
                 kCapturesIncomplete);
}

void RouteCase::run() {
    open_first();
    op_to_main();
    fresh_op();
    check_totals();
    std::cout << "RESIDENT_SOUND " << name_ << " character=" << c_ << " samples=" << case_frames_
              << " fresh_op=1 muted=1\n";
    // The second front end goes first; its observer writes to no file.
    second_.reset();
    // Nothing renders after the checks; a block arriving now would be refused by the closed files.
    first_->stereo_observer = nullptr;
    mixed_->close();
    state_->close();
    // Destroyed after the writers close; with its observer cleared, no teardown block reaches
    // them.
    first_.reset();
}

}  // namespace

// Counted in the shared capture, so a check can compare devices made with devices destroyed.
FrontendAudioDevice::~FrontendAudioDevice() { ++capture_.devices_destroyed; }

// Counters grow only after the whole block has matched, so a throwing push adds nothing to
// pushed_frames or pushed_blocks.
std::uint32_t FrontendAudioDevice::push(const pmd::StereoSample* samples, std::uint64_t count) {
    const std::vector<pmd::StereoSample>& block = capture_.block;
    if (count != block.size()) throw std::runtime_error(kDevicePieces);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (samples[i].left != block[i].left || samples[i].right != block[i].right) {
            throw std::runtime_error(kDeviceChanged);
        }
    }
    capture_.pushed_frames += count;
    ++capture_.pushed_blocks;
    return 0;
}

audio::DeviceFactory capturing_factory(PcmCapture& capture) {
    // Captures the PcmCapture by reference; each caller declares its capture before the front end
    // that owns the output and its devices.
    return [&capture]() -> std::unique_ptr<audio::Device> {
        auto device = std::make_unique<FrontendAudioDevice>(capture);
        ++capture.devices_made;
        return device;
    };
}

audio::DeviceFactory muted_factory(int& calls) {
    return [&calls]() -> std::unique_ptr<audio::Device> {
        // Counted before the throw, so the attempt shows in `calls` even though no device is
        // returned.
        ++calls;
        throw std::runtime_error(kMutedFactory);
    };
}

void run_resident_sound_checks(const TitleRun& run, const std::filesystem::path& path) {
    const fs::path dir(path);
    // Refused before anything is created: the run must be muted, have a profile, and DIR must not
    // exist.
    require_view(run.assets.muted && run.assets.pmd_profile.has_value() && check_streams::path_absent(dir),
                 kModeGuard);
    fs::create_directories(dir);
    check_mono_transport(run);
    check_muted_front_end(run);
    // Cases run in the order 0-0, 0-1, 0-2, 1-0 up to 2-2; each temporary RouteCase is destroyed
    // before the next one starts.
    for (std::uint8_t m = 0; m < 3; ++m) {
        for (std::uint8_t e = 0; e < 3; ++e) RouteCase(run, dir, m, e).run();
    }
    // Flushed so the RESIDENT_SOUND lines come before the measure-wait output.
    std::cout.flush();
    measure_wait_checks::run_measure_wait_checks(run.assets, dir);
}

void register_resident_sound_checks(TitleModes& modes) {
    modes["--resident-sound-checks"] = run_resident_sound_checks;
}

}  // namespace vesk::portable::resident_sound_checks
