#include "frontend/view_state.hpp"

#include <cstdio>
#include <iostream>
#include <utility>

namespace vesk::portable {

namespace {

// Names in the game files are looked up in upper case (ASCII letters only).
std::string front_upper(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

}  // namespace

std::uint16_t ending_input(std::uint16_t host) {
    std::uint16_t word = 0;
    if ((host & ~0x2000u) != 0) word |= 0x20;
    if ((host & 0x2000u) != 0) word |= 0x10;
    return word;
}

FrontEnd::FrontEnd(const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2, const CdgSheet& car,
                   const PiImage& slb1, const CdgSheet& sl, const MainAssets* assets_, gameplay::Mode mode_)
    : op1_picture(op1),
      sft1_sheet(sft1),
      sft2_sheet(sft2),
      car_sheet(car),
      slb1_picture(slb1),
      sl_sheet(sl),
      selection(selection::Availability{{{true, true}, {true, true}}}) {
    // The first picture is the fresh title menu; it never reads game data.
    frame = render();
    assets = assets_;
    mode = mode_;

    std::shared_ptr<sound::ResidentPmd> resident;
    if (assets != nullptr && assets->pmd_profile) resident = std::make_shared<sound::ResidentPmd>(*assets->pmd_profile);

    timeline = std::make_unique<sound::Timeline>(
        [this](const std::string& name) -> std::optional<Bytes> {
            if (assets == nullptr) return std::nullopt;
            const auto found = assets->sound_resources.find(front_upper(name));
            if (found != assets->sound_resources.end()) return found->second;
            // Only the exact lower-case request falls back to the beeper's effect file.
            if (name == "pavo.efs" && !assets->effects.empty()) return assets->effects;
            return std::nullopt;
        },
        [this](const sound::SceneEvent& event) {
            if (event.kind == sound::SceneEvent::entered) {
                if (runtime != timeline->runtime) runtime = timeline->runtime;
            } else if (event.kind == sound::SceneEvent::left) {
                runtime.reset();
            }
            if (event.kind == sound::SceneEvent::action_done && event.program == application::Program::main &&
                main_action_observer) {
                main_action_observer(event.action);
            }
            if (sound_scene_observer) sound_scene_observer(event);
        },
        [this](application::Program program, std::uint32_t generation, const std::vector<std::int16_t>& samples) {
            if (program == application::Program::main && main_beep_observer) main_beep_observer(samples);
            if (mono_observer) mono_observer(program, generation, samples);
            // With a resident driver the beeper reaches the output inside the stereo blocks.
            if (audio_output && timeline->resident == nullptr) audio_output->mono(samples);
        },
        std::move(resident),
        [this](application::Program program, std::uint32_t generation,
               const std::vector<pmd::StereoSample>& samples) {
            if (stereo_observer) stereo_observer(program, generation, samples);
            if (audio_output) audio_output->stereo(samples);
        });

    if (mode == gameplay::Mode::actor_control) {
        std::cout << "MAIN fixture mode=actor-control (hit consumption disabled)" << std::endl;
    }

    if (assets != nullptr) {
        const std::uint64_t offset = assets->startup_sound_offset_ns;
        clock.advance(offset);
        text_refreshes += offset / refresh_period_ns;
        text_remainder_ns = offset % refresh_period_ns;
        replay_sound_work(assets->startup_sound_work);
        if (!assets->pavo_bft.empty()) sprites = std::make_unique<MainSprites>(*assets);
    }
}

FrontEnd::~FrontEnd() {
    // Scenes and the game keep addresses of the clock and the timeline, and the timeline's sinks
    // call the observers and the audio output: drop the scenes first, then the sound, while the
    // rest still lives. Nothing here renders.
    startup.reset();
    startup_renderer.reset();
    setup.reset();
    setup_renderer.reset();
    registration.reset();
    ending.reset();
    extra_route.reset();
    score_route.reset();
    ranking.reset();
    ranking_renderer.reset();
    music.reset();
    music_renderer.reset();
    pause.reset();
    fade.reset();
    dialog.reset();
    dialog_script.reset();
    game.reset();
    runtime.reset();
    timeline.reset();
}

void FrontEnd::count_emulated_time(std::uint64_t ns) {
    if (text_host_driven) return;
    text_remainder_ns += ns;
    text_refreshes += text_remainder_ns / refresh_period_ns;
    text_remainder_ns %= refresh_period_ns;
}

void FrontEnd::replay_sound_work(const std::vector<sound::ElapsedWork>& works) {
    for (const sound::ElapsedWork& work : works) {
        timeline->advance_work(work);
        clock.advance(work.ns);
        count_emulated_time(work.ns);
    }
}

}  // namespace vesk::portable
