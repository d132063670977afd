/*
 * Joins the song player and the effect player on one FM register path. The constructor wires the
 * callbacks: writes from both pass a bank check before `fm_write`, effect writes to bank-0
 * registers below 14 are also mirrored into the SSG player, and an effect's release restores the
 * music's voice before `effect_end`.
 */
#include "sound/pmd_fm_player.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::pmd {

namespace {

void require_bank(const FmWrite& w) {
    if (w.bank > 1) throw std::out_of_range("FM register bank");
}

}  // namespace

FmPlayer::FmPlayer(Board board, std::function<void(FmWrite)> fm_write_, std::function<void(SsgWrite)> ssg_write_)
    : fm_write(std::move(fm_write_)),
      ssg_write(std::move(ssg_write_)),
      music(
          board,
          [this](FmWrite w) {
              require_bank(w);
              fm_write(w);
          },
          [this](SsgWrite w) { ssg_write(w); }),
      effects(board) {
    effects.chip = [this](FmWrite w) {
        require_bank(w);
        if (w.bank == 0 && w.reg < 14) music.ssg.mirror(w.reg, w.value);
        fm_write(w);
    };
    effects.released = [this] {
        music.restore_effect_voice();
        if (effect_end) effect_end();
    };
    music.effect_playing = [this] { return effects.playing != 0; };
    music.sequence.effect_playing = music.effect_playing;
    // Number 0 stops the running effect; any other starts it and takes the channel from the music.
    music.sequence.start_effect = [this](std::uint32_t number) {
        if (number != 0) {
            start_effect(number);
        } else {
            effects.stop();
        }
    };
}

void FmPlayer::start_effect(std::uint32_t number) {
    effects.start(number);
    music.borrow_effect();
}

void FmPlayer::interrupt(std::uint8_t status) {
    music.interrupt(status);
    // Timer A: the effect runs after the music, with the fade speed the music's step left.
    if ((status & 1) != 0) effects.timer_a(music.sequence.state.fade_speed);
}

}  // namespace vesk::portable::pmd
