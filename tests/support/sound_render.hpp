#pragma once
// Renders a song of the synthetic game (or of an HDI image) through the sound runtime's request
// path, as the programs play it: the runtime configured for FM music and FM effects, the effect
// file "pavo.efc" and the song loaded by base name through the sound control, the song started by
// driver service 0, then one refresh window of 17,723,227 ns per displayed frame with the frame's
// effect offers and the once-per-frame update inside it. Used by the end-to-end tests and by the
// tool `vesk-render`.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "host/stereo_sample.hpp"
#include "sound/sound_runtime.hpp"

namespace vesk::test {

using vesk::portable::Bytes;

inline constexpr std::uint64_t refresh_ns = 17'723'227;

// The command line's sound profiles: "pmd" (OPN at 3,993,600 Hz), "pmdb2" and "pmd86" (OPNA at
// 7,987,200 Hz with `rom`, the synthetic rhythm ROM when empty). std::invalid_argument "sound
// profile NAME" otherwise.
vesk::portable::sound::PmdProfile sound_profile(const std::string& name, const std::vector<std::uint8_t>& rom = {});

// Music and effect files by upper-case name: the synthetic game's, or those of both archives of
// an HDI image.
std::map<std::string, Bytes> synthetic_sound_files();
std::map<std::string, Bytes> hdi_sound_files(const Bytes& image);

// One FM effect offered at a frame.
struct EffectAt {
    std::uint64_t frame = 0;
    std::uint16_t effect = 0;
};

class SongRender {
public:
    // Loads the effects and the song `stem` (lower case, may be empty: no song) and starts it.
    // Files are looked up by upper-cased name.
    SongRender(std::map<std::string, Bytes> files, const vesk::portable::sound::PmdProfile& profile,
               const std::string& stem);

    // The next `frames` refreshes; each block goes to `on_block` as well when it is set.
    std::vector<vesk::portable::pmd::StereoSample> frames(std::uint64_t count, const std::vector<EffectAt>& effects = {});

    std::map<std::string, Bytes> files;
    std::shared_ptr<vesk::portable::sound::ResidentPmd> resident;
    std::unique_ptr<vesk::portable::sound::Runtime> runtime;
    std::uint64_t frame = 0;
    vesk::portable::sound::StereoSink on_block;

private:
    std::vector<vesk::portable::pmd::StereoSample> collected_;
};

// A 48 kHz 16-bit stereo WAV file of the samples.
Bytes wav_file(const std::vector<vesk::portable::pmd::StereoSample>& samples);

}  // namespace vesk::test
