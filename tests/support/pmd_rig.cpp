/*
 * Builds the event and register-write printers and the two rigs declared in the header. `SongRig`
 * assembles a song, loads it into a `Sequence`, installs a sink that records each event and passes
 * it on to `forward`, then starts it. `PlayerRig` does the same through `MusicalFm`, first wiring
 * the FM effect player's chip writes, release callback and playing flag into the music player.
 * Each tick helper clears its records before running interrupts, so a call returns only what that
 * call produced. The `written` helpers filter a write record by register, keeping the order of the
 * writes.
 */
#include "support/pmd_rig.hpp"

#include <cstdio>
#include <stdexcept>

namespace vesk::portable::pmd {

std::string describe(const Event& e) {
    char head[64];
    std::snprintf(head, sizeof head, "part %u %s 0x%02X at %u [", static_cast<unsigned>(e.part), kind_name(e.kind),
                  static_cast<unsigned>(e.byte), static_cast<unsigned>(e.position));
    std::string text = head;
    // Payload values are printed in decimal and separated by single spaces, so a payload of {48}
    // gives "[48]".
    for (std::size_t i = 0; i < e.payload.size(); ++i) text += (i != 0 ? " " : "") + std::to_string(e.payload[i]);
    return text + "]";
}

void PrintTo(const Event& e, std::ostream* os) { *os << describe(e); }

void PrintTo(const FmWrite& w, std::ostream* os) {
    char text[40];
    std::snprintf(text, sizeof text, "{%u, 0x%02X, 0x%02X}", static_cast<unsigned>(w.bank), static_cast<unsigned>(w.reg),
                  static_cast<unsigned>(w.value));
    *os << text;
}

void PrintTo(const SsgWrite& w, std::ostream* os) {
    char text[32];
    std::snprintf(text, sizeof text, "{0x%02X, 0x%02X}", static_cast<unsigned>(w.reg), static_cast<unsigned>(w.value));
    *os << text;
}

}  // namespace vesk::portable::pmd

namespace vesk::test {

namespace pmd = vesk::portable::pmd;

SongRig::SongRig(std::string_view source, pmd::Board board)
    : assembled(assemble_song_with_labels(source)), sequence(board) {
    sequence.load(assembled.bytes);
    // The sink is installed before `start()`, so any event that `start()` emits is already
    // recorded.
    sequence.sink = [this](const pmd::Event& e) {
        events.push_back(e);
        if (forward) forward(e);
    };
    sequence.start();
}

std::vector<pmd::Event> SongRig::ticks(int n) {
    // Clearing first makes the returned vector hold only these n ticks; interrupt flag 2 is timer
    // B.
    events.clear();
    for (int i = 0; i < n; ++i) sequence.interrupt(2);
    return events;
}

std::uint16_t SongRig::at(std::string_view label) const { return static_cast<std::uint16_t>(assembled.at(label)); }

pmd::PartState& SongRig::part(std::uint32_t index) { return sequence.state.parts.at(index); }

PlayerRig::PlayerRig(std::string_view source, pmd::Board board, const Bytes& efc)
    : assembled(assemble_song_with_labels(source)),
      fm(board, [this](pmd::FmWrite w) { fm_writes.push_back(w); }, [this](pmd::SsgWrite w) { ssg_writes.push_back(w); }),
      effects(board) {
    // Effect writes share `fm_writes` with the music, so a test sees one ordered stream. Banks
    // above 1 are rejected, and bank-0 registers 0–13 are also mirrored into the SSG player so
    // that its copy matches what the effect wrote.
    effects.chip = [this](pmd::FmWrite w) {
        if (w.bank > 1) throw std::out_of_range("FM effect bank");
        if (w.bank == 0 && w.reg < 14) fm.ssg.mirror(w.reg, w.value);
        fm_writes.push_back(w);
    };
    effects.released = [this] {
        ++released;
        fm.restore_effect_voice();
    };
    // A single function answers both players, so the sequence and the FM player always agree on
    // whether an effect is playing.
    fm.effect_playing = [this] { return effects.playing != 0; };
    fm.sequence.effect_playing = fm.effect_playing;
    fm.sequence.start_effect = [this](std::uint32_t number) {
        // Effect number 0 stops the current effect; any other number goes through `start_effect`,
        // as driver service 12 would.
        if (number == 0) {
            effects.stop();
        } else {
            start_effect(number);
        }
    };
    // The previous sink is copied before it is replaced, so the new sink calls that copy rather
    // than itself, and events still reach the player after being recorded.
    const auto sink = fm.sequence.sink;
    fm.sequence.sink = [this, sink](const pmd::Event& e) {
        events.push_back(e);
        sink(e);
    };
    fm.sequence.load(assembled.bytes);
    if (!efc.empty()) effects.load(efc);
    fm.start();
}

void PlayerRig::interrupt(std::uint8_t flags) {
    fm.interrupt(flags);
    // Bit 0 of the flags is timer A: the effect advances after the music, at the sequence's
    // current fade speed.
    if ((flags & 1) != 0) effects.timer_a(fm.sequence.state.fade_speed);
}

std::vector<pmd::FmWrite> PlayerRig::ticks(int n) {
    fm_writes.clear();
    ssg_writes.clear();
    // Both records are cleared but only the FM writes are returned; the SSG writes stay in
    // `ssg_writes`.
    for (int i = 0; i < n; ++i) interrupt(2);
    return fm_writes;
}

std::vector<pmd::FmWrite> PlayerRig::timer_a(int n) {
    fm_writes.clear();
    ssg_writes.clear();
    for (int i = 0; i < n; ++i) interrupt(1);
    return fm_writes;
}

void PlayerRig::start_effect(std::uint32_t number) {
    // The effect is started before the music yields its channel.
    effects.start(number);
    fm.borrow_effect();
}

std::uint16_t PlayerRig::at(std::string_view label) const { return static_cast<std::uint16_t>(assembled.at(label)); }

pmd::PartState& PlayerRig::part(std::uint32_t index) { return fm.sequence.state.parts.at(index); }

std::vector<std::uint8_t> written(const std::vector<pmd::FmWrite>& writes, std::uint8_t bank, std::uint8_t reg) {
    std::vector<std::uint8_t> values;
    for (const pmd::FmWrite& w : writes) {
        if (w.bank == bank && w.reg == reg) values.push_back(w.value);
    }
    return values;
}

std::vector<std::uint8_t> written(const std::vector<pmd::SsgWrite>& writes, std::uint8_t reg) {
    std::vector<std::uint8_t> values;
    for (const pmd::SsgWrite& w : writes) {
        if (w.reg == reg) values.push_back(w.value);
    }
    return values;
}

}  // namespace vesk::test
