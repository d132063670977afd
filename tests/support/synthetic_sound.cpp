/*
 * Builds the synthetic songs, FM effects and rhythm samples as assembler source text and assembles
 * it into bytes. Each song stem's index in a fixed list picks its key, scale shift, tempo and two
 * feature groups, so songs differ from one another while each feature group appears in at least
 * one song. OPNA sources add three FM parts, the chip LFO, the random gate and the rhythm source
 * settings. The effect file holds effects 0..16 over four voices. The rhythm ROM is six sine
 * bursts sized from the rhythm layout.
 */
#include "support/synthetic_sound.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "sound/opn_adpcm.hpp"
#include "support/adpcma_encoder.hpp"
#include "support/efc_assembler.hpp"
#include "support/song_assembler.hpp"

namespace vesk::test {

namespace {

// A note byte: octave in the high nibble, semitone in the low one.
std::string note(int octave, int semitone, int length) {
    // Carries semitones past 11 into the octave: octave 4, semitone 14 becomes octave 5, semitone
    // 2, so the byte is 5 * 16 + 2 = 82.
    while (semitone >= 12) {
        semitone -= 12;
        ++octave;
    }
    return "note " + std::to_string(octave * 16 + semitone) + " " + std::to_string(length) + "\n";
}

// Same carry as note(), but yields only the number, for statements such as portamento that take
// two pitches on one line.
std::string note_name(int octave, int semitone) {
    while (semitone >= 12) {
        semitone -= 12;
        ++octave;
    }
    return std::to_string(octave * 16 + semitone);
}

// A voice of algorithm 7 with two audible slots at multiples 1 and `mul`; its envelope and levels
// vary with `seed`.
VoiceRecord song_voice(std::uint8_t number, int seed, std::uint8_t mul) {
    VoiceRecord v;
    v.number = number;
    // Only the low four bits of `mul` are kept, so a multiple above 15 wraps.
    v.dt_mul = {1, static_cast<std::uint8_t>(mul & 15), 1, 1};
    // Slots 3 and 4 get level 127; with seed 5 the audible slots get levels 9 and 23.
    v.tl = {static_cast<std::uint8_t>(4 + seed % 8), static_cast<std::uint8_t>(18 + seed % 10), 127, 127};
    v.ks_ar = {31, static_cast<std::uint8_t>(24 + seed % 8), 31, 31};
    v.am_dr = {static_cast<std::uint8_t>(3 + seed % 6), static_cast<std::uint8_t>(6 + seed % 5), 0, 0};
    v.sr = {2, 3, 0, 0};
    v.sl_rr = {0x27, 0x37, 15, 15};
    v.fb_alg = 7;
    return v;
}

// Feature groups; song s shows groups s mod 12 and (5s + 3) mod 12, so every group is heard.
enum Feature {
    pitch_lfo,
    glide,
    volume_lfo,
    fm3_special,
    ssg_extended_envelope,
    ssg_noise,
    tempo_change,
    gate_tie_legato,
    loops,
    ssg_effect,
    detune_transpose,
    ssg_moves,
    // Modulus of both group choices in synthetic_song_source. Since 4s + 3 is odd and never a
    // multiple of 12, the two groups of a song always differ.
    feature_count
};

}  // namespace

const std::vector<std::string>& synthetic_song_stems() {
    static const std::vector<std::string> stems{
        "logo", "op",   "st00", "st10",  "st00b", "st01", "st01b", "st02",  "st02b", "st03", "st03c", "st03b",
        "st04", "st04b", "st05", "st05b", "st06", "st06b", "st06c", "end1", "end2",  "staff", "name"};
    return stems;
}

std::string synthetic_song_source(const std::string& stem, bool opna) {
    const auto& stems = synthetic_song_stems();
    // The scan keeps the last match. An unknown stem throws std::out_of_range instead of yielding
    // a song.
    int s = -1;
    for (std::size_t i = 0; i < stems.size(); ++i)
        if (stems[i] == stem) s = static_cast<int>(i);
    if (s < 0) throw std::out_of_range("synthetic song stem " + stem);
    // Example: "st01" is index 5, so it shows group 5 (ssg_noise) and 28 mod 12 = 4
    // (ssg_extended_envelope).
    const auto has = [&](Feature f) { return s % feature_count == f || (5 * s + 3) % feature_count == f; };

    // Timer B 196..218: 48-tick measures of 0.53 to 0.87 s. The staff roll's song is slower
    // (timer B 140: 1.61 s measures): the roll waits for its third measure only after a
    // 205-refresh fade-in, so three measures must outlast it.
    const int timer_b = stem == "staff" ? 140 : 196 + (s * 7) % 23;
    // Each further stem index raises the key by five semitones, wrapping at 12.
    const int key = (s * 5) % 12;
    static constexpr int scale[8] = {0, 2, 4, 7, 9, 12, 7, 4};
    // With shift at most 3, scale[shift + 3] reads index 6 at most and stays inside the table.
    const int shift = s % 4;
    std::string src = "# synthetic song " + stem + (opna ? " (OPNA)\n" : " (OPN)\n");

    // FM part 1: the melody.
    src += "part fm1\nmeasure_length 48\ntempo " + std::to_string(timer_b) + "\nvoice 0\nvolume 110\n";
    if (has(tempo_change)) src += "tempo 0xFF " + std::to_string(100 + s) + "\n";
    if (has(pitch_lfo)) src += "lfo_a 2 1 3 4\nlfo_a_switch 1\n";
    if (has(detune_transpose)) src += "detune 12\ntranspose 2\n";
    src += "loop_point\n";
    // Only the first of these groups that the song shows shapes the melody.
    if (has(loops)) {
        src += "m_top:\nloop_start m_end\n" + note(4, key + scale[shift], 6) + "loop_exit m_end\n" +
               note(4, key + scale[shift + 1], 6) + "m_end:\nloop_end 3 0 m_top\n" + note(4, key + scale[shift + 2], 18);
    } else if (has(glide)) {
        src += "portamento " + note_name(4, key + scale[shift]) + " " + note_name(4, key + scale[shift + 3]) + " 12\n" +
               note(4, key + scale[shift + 2], 12) + note(4, key + scale[shift + 1], 24);
    } else if (has(gate_tie_legato)) {
        src += "gate 3\n" + note(4, key + scale[shift], 12) + "tie\n" + note(4, key + scale[shift], 12) +
               "legato\n" + note(4, key + scale[shift + 1], 12) + note(4, key + scale[shift + 2], 12);
    } else {
        // Four 12-tick notes fill one 48-tick measure.
        for (int i = 0; i < 4; ++i) src += note(4, key + scale[(shift + i) % 8], 12);
    }
    src += "end\n";

    // FM part 2: the bass, with a volume LFO or moving volume.
    src += "part fm2\nvoice 1\nvolume 104\n";
    if (has(volume_lfo)) src += "lfo_b_shape 3\nlfo_b 0 1 3 2\nlfo_b_switch 1\n";
    // Root and fifth, 24 ticks each, make one measure, with the volume stepped down and back up
    // between them.
    src += "loop_point\n" + note(2, key, 24) + "volume_dec\n" + note(2, key + 7, 24) + "volume_inc\nend\n";

    // FM part 3: chords, in channel 3's special mode when shown.
    src += "part fm3\nvoice 2\nvolume 96\n";
    if (has(fm3_special)) src += "fm3_parts fm3x 0 0\nslot_detune 3 8\n";
    src += "loop_point\nrest 12\n" + note(3, key + 4, 12) + "rest 12\n" + note(3, key + 7, 12) + "end\n";
    // The fm3x part named by fm3_parts above is written only under the same condition, so the
    // reference always has its part.
    if (has(fm3_special)) src += "part fm3x\nslots 0x30\nloop_point\nrest 48\nend\n";

    if (opna) {
        src += "part fm4\nvoice 1\nvolume 100\npan 2\nloop_point\n" + note(3, key + 12, 24) + note(3, key + 11, 24) + "end\n";
        // The chip's own LFO and the random gate exist on OPNA only.
        src += "part fm5\nvoice 2\nvolume 100\npan 1\n" + std::string(has(pitch_lfo) ? "hardware_lfo 9\npan_lfo 0x11\n" : "") +
               "loop_point\n" + note(5, key, 6) + "rest 18\n" + note(5, key + 4, 6) + "rest 18\nend\n";
        src += "part fm6\nvoice 0\nvolume 90\n" + std::string(has(gate_tie_legato) ? "random_gate 0x83\n" : "") +
               "loop_point\nrest 24\n" + note(4, key + 9, 24) + "end\n";
    }

    // SSG parts 1 and 2: an arpeggio and a counter line.
    src += "part ssg1\nvolume 12\n";
    if (has(ssg_extended_envelope)) {
        src += "ssg_envelope 31 10 5 0x2F 8\n";
    } else {
        src += "envelope 2 -1 2 1\n";
    }
    if (has(ssg_moves)) src += "lfo_a 1 1 2 3\nlfo_a_switch 1\n";
    src += "loop_point\n";
    // Four 6-tick notes with 6-tick rests also fill 48 ticks; the index steps through the scale by
    // twos, wrapping with % 8.
    for (int i = 0; i < 4; ++i) src += note(5, key + scale[(shift + 2 * i) % 8], 6) + "rest 6\n";
    src += "end\n";
    src += "part ssg2\nvolume 10\n";
    if (has(ssg_moves)) src += "detune 5\n";
    src += "loop_point\n";
    if (has(ssg_moves)) {
        src += "portamento " + note_name(4, key + 7) + " " + note_name(4, key + 4) + " 24\n" + note(4, key, 24);
    } else {
        src += note(4, key + 7, 24) + note(4, key + 4, 24);
    }
    src += "end\n";

    // SSG part 3: noise, or built-in SSG effects started by the song.
    if (has(ssg_noise)) src += "part ssg3\nvolume 9\nmix 0x09\nnoise 7\nloop_point\n" + note(6, 0, 3) + "rest 21\nend\n";
    // The effect number runs 1..8 with the stem index.
    if (has(ssg_effect)) src += "part ssg3\nvolume 0\nloop_point\nssg_effect " + std::to_string(1 + s % 8) + "\nrest 48\nend\n";

    // The rhythm part: SSG drums, and the rhythm source on OPNA.
    src += "part rhythm\n";
    if (opna) src += "rhythm_total 56\nrhythm_level 0x3C\n";
    // Even-indexed songs alternate patterns 0 and 1; odd ones play pattern 0 twice.
    src += "loop_point\nplay 0\nplay " + std::string(s % 2 == 0 ? "1" : "0") + "\nend\n";
    // Both patterns add up to 48 ticks (4 × 12, and 6 + 6 + 12 + 12 + 12), one measure each.
    src += "pattern 0\nhit 0x0001 12\nhit 0x0008 12\nhit 0x0002 12\nhit 0x0008 12\nend\n";
    src += "pattern 1\nhit 0x0001 6\nhit 0x0001 6\nrest 12\nhit 0x0012 12\nhit 0x0008 12\nend\n";

    // Voices 0..2 get seeds s, s + 3 and s + 5 and multiples 2, 1 and 3, so neighbouring songs
    // differ in timbre too.
    src += "voices\n" + record_statement(song_voice(0, s, 2)) + "\n" + record_statement(song_voice(1, s + 3, 1)) +
           "\n" + record_statement(song_voice(2, s + 5, 3)) + "\nbyte 0xFF\n";
    return src;
}

Bytes synthetic_song(const std::string& stem, bool opna) { return assemble_song(synthetic_song_source(stem, opna)); }

std::string synthetic_efc_source() {
    std::string src = "# synthetic FM effects 0..16\n";
    for (int n = 0; n <= 16; ++n) {
        src += "effect " + std::to_string(n) + "\nvoice " + std::to_string(n % 4) + "\nvolume " +
               std::to_string(100 + n % 4 * 4) + "\n";
        // base is an octave-3 note byte with semitone n mod 12 (n = 14 gives 48 + 2 = 50). Adding
        // 16 or 32 raises it one or two octaves in the nibble layout.
        const int base = 3 * 16 + n % 12;
        // n mod 5 picks one of five shapes, so effects 0, 5, 10 and 15 share the three-note shape.
        switch (n % 5) {
        case 0:
            src += "note " + std::to_string(base + 16) + " 4\nnote " + std::to_string(base + 7) + " 4\nnote " +
                   std::to_string(base) + " 8\n";
            break;
        case 1: src += "portamento " + std::to_string(base + 16) + " " + std::to_string(base) + " 12\n"; break;
        case 2: src += "lfo 0 1 8 3\nlfo_switch 1\nnote " + std::to_string(base + 16) + " 16\n"; break;
        case 3:
            // The effect number in the labels keeps them distinct across effects.
            src += "e" + std::to_string(n) + "_top:\nloop_start e" + std::to_string(n) + "_end\nnote " +
                   std::to_string(base + 16) + " 2\nvolume_dec\ne" + std::to_string(n) + "_end:\nloop_end 4 0 e" +
                   std::to_string(n) + "_top\n";
            break;
        default: src += "detune 30\nnote " + std::to_string(base + 32) + " 3\ntranspose 5\nnote " + std::to_string(base + 32) + " 6\n"; break;
        }
        src += "end\n";
    }
    src += "voices\n";
    // Four voices with seeds 0, 7, 14 and 21 and multiples 1..4, matching the n mod 4 voice choice
    // above.
    for (int v = 0; v < 4; ++v) src += record_statement(song_voice(static_cast<std::uint8_t>(v), 7 * v, static_cast<std::uint8_t>(1 + v))) + "\n";
    src += "end\n";
    return src;
}

Bytes synthetic_efc() { return assemble_efc(synthetic_efc_source()); }

std::vector<std::uint8_t> synthetic_rhythm_rom() {
    // The chip's rhythm sample rate at 7,987,200 Hz.
    constexpr double rate = 7'987'200.0 / 432.0;
    static constexpr double tones[6] = {synthetic_bass_drum_hz, 400.0, 1800.0, 2400.0, 600.0, 1200.0};
    std::array<std::vector<std::int16_t>, 6> drums;
    for (std::size_t d = 0; d < 6; ++d) {
        const auto range = vesk::portable::opn::kRhythmLayout[d];
        // Each burst's length is twice the inclusive span of its drum's range in the layout, so it
        // is sized to the space the layout gives that drum.
        drums[d] = sine_burst(tones[d], rate, (range.end - range.start + 1) * 2, 1600.0);
    }
    return build_rhythm_rom(drums);
}

}  // namespace vesk::test
