// The music and effect players' register streams applied to the project's YM2203 and YM2608, with
// the timer interrupts at the driver's rates: what the players write is what sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "opn_test_rig.hpp"
#include "support/efc_assembler.hpp"
#include "support/pmd_rig.hpp"
#include "support/signal_analysis.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
using opn_rig::Chip;
using opn_rig::Rig;

// Generate calls between interrupts: timer A (count 0) every 1024 x 72 master cycles, timer B
// (value 200) every 56 x 16 x 72, on both chips (the YM2608 doubles clock and prescaler).
constexpr std::size_t kTimerACalls = 6144;
constexpr std::size_t kTimerBCalls = 5376;

class ChipPlayer {
public:
    ChipPlayer(Chip chip, const std::string& song, const Bytes& efc = {})
        : rig_(chip), players_(song, chip == Chip::ym2203 ? pmd::Board::opn : pmd::Board::opna_b2, efc) {
        apply();
    }

    // `calls` generate calls with the interrupts due in them; the output kept.
    opn_rig::Capture run(std::size_t calls) {
        opn_rig::Capture all;
        while (calls > 0) {
            const std::size_t step = std::min({calls, next_a_ - now_, next_b_ - now_});
            const opn_rig::Capture part = rig_.run(step);
            for (auto [to, from] : {std::pair{&all.left, &part.left}, std::pair{&all.ssg_a, &part.ssg_a}})
                to->insert(to->end(), from->begin(), from->end());
            now_ += step;
            calls -= step;
            std::uint8_t flags = 0;
            if (now_ == next_b_) {
                flags |= 2;
                next_b_ += kTimerBCalls;
            }
            if (now_ == next_a_) {
                flags |= 1;
                next_a_ += kTimerACalls;
            }
            if (flags != 0) players_.interrupt(flags);
            apply();
        }
        return all;
    }

    void start_effect(std::uint32_t number) {
        players_.start_effect(number);
        apply();
    }

    PlayerRig& players() { return players_; }

private:
    // The writes made since the last call, in order, with the key-write refresh the chip asks for.
    void apply() {
        for (; fm_done_ < players_.fm_writes.size(); ++fm_done_) {
            const pmd::FmWrite w = players_.fm_writes[fm_done_];
            rig_.write(w.bank, w.reg, w.value);
            if (w.bank == 0 && w.reg == 0x28 && (w.value & 3) != 3)
                rig_.core().prepare_channel((w.value & 3) + (rig_.chip() == Chip::ym2608 && (w.value & 4) != 0 ? 3 : 0));
        }
        for (; ssg_done_ < players_.ssg_writes.size(); ++ssg_done_) {
            rig_.write(0, players_.ssg_writes[ssg_done_].reg, players_.ssg_writes[ssg_done_].value);
        }
    }

    Rig rig_;
    PlayerRig players_;
    std::size_t fm_done_ = 0;
    std::size_t ssg_done_ = 0;
    std::size_t now_ = 0;
    std::size_t next_a_ = kTimerACalls;
    std::size_t next_b_ = kTimerBCalls;
};

// Every sixth sample: the FM output at its own rate.
std::vector<double> fm_samples(const opn_rig::Capture& c) {
    std::vector<double> out;
    for (std::size_t i = 5; i < c.left.size(); i += 6) out.push_back(c.left[i]);
    return out;
}

std::string voiced(const std::string& parts) {
    return parts + "\nvoices\n" + record_statement(carrier_voice(0)) + "\nbyte 0xFF";
}

TEST(PmdPlayersOnTheChip, FmNote49SoundsAt440Hz) {
    for (const Chip chip : {Chip::ym2203, Chip::ym2608}) {
        SCOPED_TRACE(opn_rig::chip_name(chip));
        ChipPlayer player(chip, voiced("part fm1\nvoice 0\nnote 0x49 96\nend"));
        player.run(static_cast<std::size_t>(Rig::kRate / 20));
        const std::vector<double> fm = fm_samples(player.run(static_cast<std::size_t>(Rig::kRate / 2)));
        EXPECT_NEAR(zero_crossing_frequency(fm, Rig::kFmRate), 440.0, 0.5);
        EXPECT_GT(peak(fm), 700.0);  // volume 108 on level 0: 14 dB (YM2203: 19.5 dB) below full scale
    }
}

TEST(PmdPlayersOnTheChip, SsgNote49SoundsAt439Hz) {
    for (const Chip chip : {Chip::ym2203, Chip::ym2608}) {
        SCOPED_TRACE(opn_rig::chip_name(chip));
        ChipPlayer player(chip, "part ssg1\nvolume 15\nnote 0x49 96\nend");
        player.run(static_cast<std::size_t>(Rig::kRate / 20));
        const opn_rig::Capture c = player.run(static_cast<std::size_t>(Rig::kRate / 2));
        EXPECT_NEAR(zero_crossing_frequency(c.ssg_a, Rig::kRate), 439.4, 0.1);  // 3993600 / (64 x 142)
    }
}

TEST(PmdPlayersOnTheChip, FmEffectSoundsOnItsChannelWhileTheMusicPlaysOn) {
    // Music: a4 on FM part 1, c4 on FM part 2 and e4 on the effect's channel (part 3 on the OPN
    // board, part 6 on the OPNA boards); the effect plays g5 for 16 timer-A ticks.
    const double a4 = opn_rig::fm_frequency(1040, 4, 1);
    const double c4 = opn_rig::fm_frequency(618, 4, 1);
    const double e4 = opn_rig::fm_frequency(779, 4, 1);
    const double g5 = opn_rig::fm_frequency(926, 5, 1);
    for (const Chip chip : {Chip::ym2203, Chip::ym2608}) {
        SCOPED_TRACE(opn_rig::chip_name(chip));
        const std::string shared = chip == Chip::ym2203 ? "fm3" : "fm6";
        ChipPlayer player(chip,
                          voiced("part fm1\nvoice 0\nnote 0x49 200\nend\npart fm2\nvoice 0\nc4 200\nend\npart " +
                                 shared + "\nvoice 0\nloop_point\ne4 4\nend"),
                          assemble_efc("effect 0\nvoice 0\nnote 0x57 16\nend\nvoices\n" +
                                       record_statement(carrier_voice(0)) + "\nend"));
        const auto levels = [&](std::size_t calls) {
            const std::vector<double> fm = fm_samples(player.run(calls));
            return std::vector<double>{tone_amplitude(fm, a4, Rig::kFmRate), tone_amplitude(fm, c4, Rig::kFmRate),
                                       tone_amplitude(fm, e4, Rig::kFmRate), tone_amplitude(fm, g5, Rig::kFmRate)};
        };
        player.run(kTimerBCalls * 3);
        const std::vector<double> before = levels(static_cast<std::size_t>(Rig::kRate / 10));
        player.start_effect(0);
        player.run(kTimerACalls * 2);
        const std::vector<double> during = levels(kTimerACalls * 12);
        player.run(kTimerACalls * 4);
        EXPECT_EQ(player.players().released, 1);
        const std::vector<double> after = levels(static_cast<std::size_t>(Rig::kRate / 10));

        const double loud = 200.0;
        const double quiet = 20.0;
        EXPECT_GT(before[0], loud);
        EXPECT_GT(before[1], loud);
        EXPECT_GT(before[2], loud);
        EXPECT_LT(before[3], quiet);
        // The effect is heard, its channel's music is not; the other channels play on.
        EXPECT_GT(during[0], loud);
        EXPECT_GT(during[1], loud);
        EXPECT_LT(during[2], quiet);
        EXPECT_GT(during[3], loud);
        // The music has its channel back.
        EXPECT_GT(after[0], loud);
        EXPECT_GT(after[2], loud);
        EXPECT_LT(after[3], quiet);
    }
}

}  // namespace
}  // namespace vesk::test
