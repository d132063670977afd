/*
 * Builds the resident driver for one sound profile, then answers its services, its file requests
 * and its requests for output. Construction stops the music, clears SSG mirror registers 0..13 and
 * replays the board's installation writes through `PcmPlayer::initialize` at time zero, logging
 * each one. `consume` passes interrupts on `fm_vector` to `command` and walks file requests
 * through the state in `open`, `buffer`, `file` and `file_name`. A read loads the file into the
 * song sequence or the FM effects, as `buffer` selects. `advance` runs the player and returns the
 * samples the chip callback gathered in `block`.
 */
#include "sound/pmd_resident.hpp"

#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace vesk::portable::sound {

// The callback appends to `block`, which is declared, and so constructed, before `pcm`; this holds
// even for samples produced during construction.
ResidentPmd::ResidentPmd(const PmdProfile& profile)
    : board(profile.board),
      pcm(profile.board, profile.clock, profile.rhythm_rom, [this](pmd::StereoSample s) { block.push_back(s); },
          pmd::TimerEpoch::owner) {
    // Both steps go through the same player that `install` then writes through, so its timer model
    // and SSG mirror start from a known state.
    fm_player().music.stop(pmd::StopReason::command);
    for (std::uint8_t reg = 0; reg < 14; ++reg) fm_player().music.ssg.mirror(reg, 0);
    install();
}

// The write is logged before it is applied, so a write that `initialize` throws on still appears
// in `install_log`.
void ResidentPmd::write(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) {
    install_log.push_back({bank, reg, value});
    pcm.initialize({bank, reg, value});
}

void ResidentPmd::install() {
    const bool opna = board != pmd::Board::opn;
    const auto bank0 = [this](std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> writes) {
        for (const auto& [reg, value] : writes) write(0, reg, value);
    };
    const auto bank1 = [this](std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> writes) {
        for (const auto& [reg, value] : writes) write(1, reg, value);
    };
    // Only the listed blocks depend on the board; within and between them the writes reach the
    // chip in exactly this order.
    if (board == pmd::Board::opna_b2) {
        write(0, 0x29, 0x83);
        bank1({{0x00, 0x01}, {0x10, 0x17}, {0x10, 0x80}, {0x00, 0x60}, {0x01, 0x02}, {0x0C, 0xFF}, {0x0D, 0xFF},
               {0x02, 0xFF}, {0x03, 0x1F}, {0x04, 0xFF}, {0x05, 0xFF}, {0x08, 0x00}, {0x10, 0x00}, {0x10, 0x80},
               {0x00, 0x01}});
    }
    bank0({{0x07, 0x3F}, {0x29, 0x00}, {0x24, 0x00}, {0x25, 0x00}, {0x26, 0x00}, {0x27, 0x3F}, {0x29, 0x83},
           {0x06, 0x00}, {0xB4, 0xC0}, {0xB5, 0xC0}, {0xB6, 0xC0}});
    if (opna) bank1({{0xB4, 0xC0}, {0xB5, 0xC0}, {0xB6, 0xC0}});
    bank0({{0x22, 0x00}});
    if (opna) {
        bank0({{0x10, 0xFF}, {0x11, 0x30}});
    } else {
        bank1({{0x10, 0x80}, {0x10, 0x18}});
    }
    bank0({{0x07, 0xBF}});
    // Bank 0 is always covered and bank 1 only on OPNA boards. Each pass writes 0xFF to the same
    // 12 registers, so the OPN gets 12 writes here and the OPNA boards 24.
    for (const std::uint8_t bank : {std::uint8_t{0}, std::uint8_t{1}}) {
        if (bank == 1 && !opna) break;
        for (const std::uint8_t reg : {0x80, 0x81, 0x82, 0x84, 0x85, 0x86, 0x88, 0x89, 0x8A, 0x8C, 0x8D, 0x8E})
            write(bank, reg, 0xFF);
    }
    bank0({{0x28, 0x00}, {0x28, 0x01}, {0x28, 0x02}});
    if (opna) bank0({{0x28, 0x04}, {0x28, 0x05}, {0x28, 0x06}});
    bank0({{0x07, 0xBF}});
    if (board == pmd::Board::opna_86) bank1({{0x10, 0x80}, {0x10, 0x18}});
    bank0({{0x26, 0xC8}, {0x25, 0x00}, {0x24, 0x00}, {0x27, 0x3F}, {0x29, 0x83}});
}

std::uint16_t ResidentPmd::command(std::uint16_t ax) {
    const std::uint8_t ah = static_cast<std::uint8_t>(ax >> 8);
    const std::uint8_t al = static_cast<std::uint8_t>(ax);
    // AH is the high byte and AL the low one. Because AX above 0x0CFF is refused, AH 12 is the
    // only value that reaches `default`; 0x0C05, for example, starts FM effect 5 and returns
    // 0x0C05.
    if (ax > 0x0CFF || ah == 3 || ah == 4 || ah == 7) throw std::invalid_argument("unrecovered resident PMD service");
    pmd::State& state = sequence().state;
    switch (ah) {
    case 0: timer_player().start_music(); return ax;
    case 1: fm_player().music.stop(pmd::StopReason::command); return ax;
    case 2: state.fade_speed = static_cast<std::int8_t>(al); return ax;
    case 5: return state.measure;
    // Selecting a buffer only sets `buffer`; the read that follows decides what is loaded.
    case 6: buffer = 1; return ax;
    case 8: return static_cast<std::uint16_t>(0x0800 | state.fade_level);
    // Board 2 (opna_86), for example, answers 0x4802.
    case 9: return static_cast<std::uint16_t>(0x4800 + static_cast<std::uint32_t>(board));
    case 10: return static_cast<std::uint16_t>(state.status << 8 | state.loop_count);
    case 11: buffer = 2; return ax;
    default: fm_player().start_effect(al); return ax;  // 12
    }
}

void ResidentPmd::close_file() {
    file.reset();
    file_name.clear();
    buffer = 0;
    open = false;
}

Answer ResidentPmd::consume(const Request& request, const FileReader& reader) {
    switch (request.kind) {
    case Kind::interrupt:
        // Interrupts on any other vector give an empty answer, so the caller can offer the request
        // elsewhere.
        if (request.arg != fm_vector) return std::nullopt;
        return command(request.ax);
    case Kind::open:
        if (open || !reader) throw std::logic_error("resident PMD file open");
        file_name = request.name;
        file = reader(request.name);
        buffer = 0;
        open = true;
        return 0;
    case Kind::read: {
        if (!open || buffer == 0 || request.arg != file_read_size) throw std::logic_error("resident PMD buffer read order");
        // Any exception, from the missing file or from a loader, first closes the file. The next
        // request must therefore be a new open.
        try {
            if (!file) throw std::runtime_error("missing PMD resource: " + file_name);
            if (buffer == 1) {
                sequence().load(*file);
            } else {
                fm_player().effects.load(*file);
            }
        } catch (...) {
            close_file();
            throw;
        }
        return static_cast<std::int32_t>(file->size());
    }
    case Kind::close:
        if (!open) throw std::logic_error("resident PMD file close");
        close_file();
        return 0;
    default: return std::nullopt;
    }
}

std::vector<pmd::StereoSample> ResidentPmd::advance(std::uint64_t ns) {
    if (!block.empty()) throw std::logic_error("resident PCM block not drained");
    // Room for the whole block up front (48 frames a millisecond, one more for the rounding).
    block.reserve(ns / 1'000'000 * 48 + 49);
    pcm.advance_ns(ns);
    // The exchange hands out the samples and leaves `block` empty, which the check at the top of
    // the next call requires.
    return std::exchange(block, {});
}

}  // namespace vesk::portable::sound
