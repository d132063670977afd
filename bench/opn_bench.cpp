// One second of YM2608 output at medium fidelity (332,800 generate calls at
// 7,987,200 Hz) with all six FM channels, the three SSG channels and the
// rhythm source busy.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "sound/opn_chip.hpp"
#include "support/adpcma_encoder.hpp"

namespace {

namespace opn = vesk::portable::opn;

class RomHost : public opn::ChipHost {
public:
    explicit RomHost(std::vector<uint8_t> rom) : rom_(std::move(rom)) {}
    void set_timer(uint32_t, int32_t) override {}
    uint8_t external_read(opn::Access access, uint32_t address) override {
        // Only ADPCM-A reads get data, from the rhythm ROM, with each address wrapped into its
        // first 0x2000 bytes; every other access reads 0.
        return access == opn::Access::adpcm_a ? rom_[address & 0x1FFF] : 0;
    }

private:
    std::vector<uint8_t> rom_;
};

std::vector<uint8_t> bench_rom() {
    std::array<std::vector<int16_t>, 6> drums;
    for (std::size_t d = 0; d < 6; ++d) {
        // The first argument grows by 170 per drum, from 150 for drum 0 to 1000 for drum 5.
        drums[d] = vesk::test::sine_burst(150.0 + 170.0 * d, 18489.0, 16000, 1200.0);
    }
    return vesk::test::build_rhythm_rom(drums);
}

// One register write takes two chip writes: the register number to the even address, then the
// value to the odd one, so bank 1 uses addresses 2 and 3.
void write(opn::Ym2608& chip, uint32_t bank, uint8_t reg, uint8_t value) {
    chip.write(bank * 2, reg);
    chip.write(bank * 2 + 1, value);
}

void start_voices(opn::Ym2608& chip) {
    write(chip, 0, 0x29, 0x83);
    write(chip, 0, 0x22, 0x0B);  // LFO on
    constexpr uint16_t fnums[6] = {618, 694, 779, 874, 981, 1102};
    for (uint32_t ch = 0; ch < 6; ++ch) {
        // Channels 0-2 sit in bank 0 and channels 3-5 in bank 1, each at offset c; for ch 4 the
        // slot registers are 0x31, 0x35, 0x39 and 0x3D.
        const uint32_t bank = ch / 3;
        const auto c = static_cast<uint8_t>(ch % 3);
        for (uint8_t slot = 0; slot < 16; slot += 4) {
            const auto r = static_cast<uint8_t>(slot + c);
            write(chip, bank, 0x30 + r, static_cast<uint8_t>(0x11 + slot / 4));
            // The slot at offset 12 gets 8 and the other three get 30.
            write(chip, bank, 0x40 + r, static_cast<uint8_t>(slot == 12 ? 8 : 30));
            write(chip, bank, 0x50 + r, 0x1F);
            write(chip, bank, 0x60 + r, 0x85);
            write(chip, bank, 0x70 + r, 0x02);
            write(chip, bank, 0x80 + r, 0x27);
        }
        write(chip, bank, 0xB0 + c, static_cast<uint8_t>((ch & 7) << 3 | ch));
        write(chip, bank, 0xB4 + c, 0xF3);
        // The number's top bits go below 4 shifted left by 3: for ch 5, 1102 gives 0x24 here and
        // 0x4E below.
        write(chip, bank, 0xA4 + c, static_cast<uint8_t>(4 << 3 | fnums[ch] >> 8));
        write(chip, bank, 0xA0 + c, static_cast<uint8_t>(fnums[ch] & 0xFF));
        // For ch 4 this writes 0xF5: the upper nibble, offset 1 and bank bit 4.
        write(chip, 0, 0x28, static_cast<uint8_t>(0xF0 | c | (bank << 2)));
    }
    // SSG: two tones and a noise channel, one on the envelope.
    const uint8_t ssg[][2] = {{0, 0x8E}, {1, 0x00}, {2, 0x1D}, {3, 0x01}, {4, 0x40}, {5, 0x00}, {6, 0x05},
                              {7, 0x1C}, {8, 0x0F}, {9, 0x0C}, {10, 0x10}, {11, 0x00}, {12, 0x02}, {13, 0x0E}};
    for (const auto& w : ssg) write(chip, 0, w[0], w[1]);
    write(chip, 0, 0x11, 0x30);
    for (uint8_t d = 0; d < 6; ++d) write(chip, 0, 0x18 + d, 0xDF);
}

void BM_Ym2608OneSecondBusy(benchmark::State& state) {
    RomHost host(bench_rom());
    opn::Ym2608 chip(host);
    chip.set_fidelity(opn::Fidelity::medium);
    chip.reset();
    start_voices(chip);
    int64_t sum = 0;
    for (auto _ : state) {
        opn::Ym2608Output out;
        for (uint32_t block = 0; block < 10; ++block) {
            // Ten blocks of 33,280 calls each give the 332,800 calls counted below.
            write(chip, 0, 0x10, 0x3F);  // all six drums, ten times a second
            for (uint32_t i = 0; i < 33280; ++i) {
                chip.generate(out);
                // Every sample goes into the sum, so the generated output stays in use.
                sum += out.left + out.right + out.ssg;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 332800);
}
BENCHMARK(BM_Ym2608OneSecondBusy)->Unit(benchmark::kMillisecond);

}  // namespace
