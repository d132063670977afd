/*
 * The constructor points the FM player's writes, its effect-end hook and the sequence's
 * after-timer-B hook back at this object. Through them, tempo changes and timer acknowledgements
 * all leave through `sink`.
 */
#include "sound/pmd_timer_player.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::pmd {

TimerPlayer::TimerPlayer(Board board, std::function<void(FmWrite)> fm_write, std::function<void(SsgWrite)> ssg_write)
    : sink(std::move(fm_write)), fm(board, [this](FmWrite w) { sink(w); }, std::move(ssg_write)), board_(board) {
    fm.effect_end = [this] {
        if (board_ != Board::opn || sequence().state.playing == 0) return;
        // Keeps only bit 6 of the control value and sets the low four bits, e.g. 0x7F becomes
        // 0x4F.
        sink({0, 0x27, static_cast<std::uint8_t>((fm.music.timer_control() & 0x40) | 0x0F)});
    };
    sequence().after_timer_b = [this] { commit_tempo(); };
}

void TimerPlayer::write(std::uint8_t reg, std::uint8_t value) {
    if (reg < 14) fm.music.ssg.mirror(reg, value);
    sink({0, reg, value});
}

void TimerPlayer::commit_tempo() {
    const std::uint8_t value = sequence().state.timer_b;
    // committed_timer_b starts at 200, so the first commit writes nothing when the sequence's
    // timer B is also 200.
    if (value == committed_timer_b) return;
    sink({0, 0x26, value});
    committed_timer_b = value;
}

void TimerPlayer::start_music() {
    fm.music.start();
    commit_tempo();
    write(0x25, 0);
    write(0x24, 0);
    write(0x27, 0x3F);
}

void TimerPlayer::interrupt(std::uint8_t status) {
    if (status > 3) throw std::invalid_argument("PMD timer status");
    if (status == 0) return;
    sink({0, 0x27, fm.music.timer_control()});
    fm.interrupt(status);
}

}  // namespace vesk::portable::pmd
