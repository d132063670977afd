#include "support/pmd_rig.hpp"

#include <cstdio>

namespace vesk::portable::pmd {

std::string describe(const Event& e) {
    char head[64];
    std::snprintf(head, sizeof head, "part %u %s 0x%02X at %u [", static_cast<unsigned>(e.part), kind_name(e.kind),
                  static_cast<unsigned>(e.byte), static_cast<unsigned>(e.position));
    std::string text = head;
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

}  // namespace vesk::portable::pmd

namespace vesk::test {

namespace pmd = vesk::portable::pmd;

SongRig::SongRig(std::string_view source, pmd::Board board)
    : assembled(assemble_song_with_labels(source)), sequence(board) {
    sequence.load(assembled.bytes);
    sequence.sink = [this](const pmd::Event& e) {
        events.push_back(e);
        if (forward) forward(e);
    };
    sequence.start();
}

std::vector<pmd::Event> SongRig::ticks(int n) {
    events.clear();
    for (int i = 0; i < n; ++i) sequence.interrupt(2);
    return events;
}

std::uint16_t SongRig::at(std::string_view label) const { return static_cast<std::uint16_t>(assembled.at(label)); }

pmd::PartState& SongRig::part(std::uint32_t index) { return sequence.state.parts.at(index); }

}  // namespace vesk::test
