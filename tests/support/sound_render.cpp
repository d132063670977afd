/*
 * Builds sound profiles and file sets, drives a sound runtime one displayed frame at a time, and
 * writes the collected samples as a WAV file. SongRender owns the file map that the runtime's
 * loader lambda reads by upper-cased name. Its sink lambda appends each block to collected_ and
 * forwards it to on_block when that is set. The constructor loads the effects and the song and
 * starts it; frames then advances the frame counter, offering matching effects inside each refresh
 * window.
 */
#include "support/sound_render.hpp"

#include <cctype>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/fat12.hpp"
#include "app/par_archive.hpp"
#include "support/synthetic_game.hpp"
#include "support/synthetic_sound.hpp"

namespace vesk::test {

namespace pmd = vesk::portable::pmd;
namespace snd = vesk::portable::sound;

namespace {

// Casting through unsigned char keeps std::toupper defined for bytes above 0x7F.
std::string render_upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Writes the low `bytes` bytes, least significant first: 0x1234 with 2 gives 0x34, 0x12.
void put_le(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

snd::PmdProfile sound_profile(const std::string& name, const std::vector<std::uint8_t>& rom) {
    if (name == "pmd") return {pmd::Board::opn, 3'993'600, {}};
    // Only the OPNA profiles carry a ROM, so the synthetic one is only built when one of them may
    // need it.
    const std::vector<std::uint8_t> bytes = rom.empty() ? synthetic_rhythm_rom() : rom;
    if (name == "pmdb2") return {pmd::Board::opna_b2, 7'987'200, bytes};
    if (name == "pmd86") return {pmd::Board::opna_86, 7'987'200, bytes};
    throw std::invalid_argument("sound profile " + name);
}

std::map<std::string, Bytes> synthetic_sound_files() {
    const SyntheticGame game = synthetic_game();
    std::map<std::string, Bytes> files;
    // emplace keeps the first copy of a name, so a file in both archives comes from main.
    for (const auto* archive : {&game.main, &game.op})
        for (const auto& [name, bytes] : *archive) {
            // Names under four characters get an empty tail and are skipped; the extension test is
            // case-sensitive.
            const std::string tail = name.size() < 4 ? std::string() : name.substr(name.size() - 4);
            if (tail == ".M26" || tail == ".M86" || tail == ".EFC") files.emplace(name, bytes);
        }
    return files;
}

std::map<std::string, Bytes> hdi_sound_files(const Bytes& image) {
    const vesk::portable::Fat12 volume(image);
    vesk::portable::SoundResources files;
    vesk::portable::archive_member(volume.game_file("KOVAZEPHRA "), "", &files);
    vesk::portable::archive_member(volume.game_file("ZEPHRAEDDAT"), "", &files);
    return files;
}

SongRender::SongRender(std::map<std::string, Bytes> files_, const snd::PmdProfile& profile, const std::string& stem)
    : files(std::move(files_)), resident(std::make_shared<snd::ResidentPmd>(profile)) {
    // Both lambdas capture this, so the object must stay where it is while runtime lives.
    runtime = std::make_unique<snd::Runtime>(
        [this](const std::string& name) -> std::optional<Bytes> {
            // Upper-casing the request lets lower-case names such as "pavo" match the keys; an
            // unknown name reports nullopt to the runtime.
            const auto it = files.find(render_upper(name));
            if (it == files.end()) return std::nullopt;
            return it->second;
        },
        nullptr, nullptr, nullptr, false, resident, [this](const std::vector<pmd::StereoSample>& block) {
            collected_.insert(collected_.end(), block.begin(), block.end());
            if (on_block) on_block(block);
        });
    runtime->configure(2, 1, snd::no_drivers);
    // The effect file loads first, even when no song follows.
    runtime->handle({snd::Action::load, snd::effect_file_word, "pavo"});
    // An empty stem leaves only the effects loaded; frames can still offer them.
    if (stem.empty()) return;
    runtime->handle({snd::Action::load, 0x0600, stem});
    runtime->handle({snd::Action::command, 0x0000, {}});
}

std::vector<pmd::StereoSample> SongRender::frames(std::uint64_t count, const std::vector<EffectAt>& effects) {
    // Anything collected before this call is dropped, so the result holds only this call's
    // refreshes.
    collected_.clear();
    // frame keeps counting across calls, so effect frames are absolute: with frame at 100,
    // frames(10, {{105, e}}) offers e in the sixth refresh.
    for (std::uint64_t i = 0; i < count; ++i, ++frame) {
        // The window is scoped to the loop body, so the offers and the update of this frame fall
        // inside it.
        snd::Refresh window(runtime.get(), refresh_ns);
        for (const EffectAt& e : effects)
            if (e.frame == frame) runtime->handle({snd::Action::play, e.effect, {}});
        runtime->handle({snd::Action::frame_update, 0, {}});
    }
    return std::exchange(collected_, {});
}

Bytes wav_file(const std::vector<pmd::StereoSample>& samples) {
    // Each stereo frame is two 16-bit samples, 4 bytes: 1000 frames give 4000 data bytes and a
    // RIFF size of 4036.
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 4);
    Bytes out{'R', 'I', 'F', 'F'};
    put_le(out, 36 + data, 4);
    for (const char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
    put_le(out, 16, 4);
    put_le(out, 1, 2);           // PCM
    put_le(out, 2, 2);           // stereo
    put_le(out, 48'000, 4);
    put_le(out, 48'000 * 4, 4);  // bytes per second
    put_le(out, 4, 2);           // block align
    put_le(out, 16, 2);          // bits per sample
    for (const char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
    put_le(out, data, 4);
    for (const pmd::StereoSample& s : samples) {
        // The cast keeps the low 16 bits, written little-endian.
        put_le(out, static_cast<std::uint16_t>(s.left), 2);
        put_le(out, static_cast<std::uint16_t>(s.right), 2);
    }
    return out;
}

}  // namespace vesk::test
