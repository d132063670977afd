// The bomb picture is drawn every frame for 128 frames of each bomb, over the stage picture: the
// full-field picture, the bands and the 48 stars together must stay far below a frame's time.

#include <benchmark/benchmark.h>

#include "main/player_bomb.hpp"
#include "support/sheet_writer.hpp"

namespace {

using namespace vesk::portable;

// Builds the bomb graphics from fixed inputs: a 2048-byte block of 0x5A, a 384x274 picture whose
// pixel i has colour i*7 mod 16, and a 93-cel sheet that is blank except cel 92, which holds a
// diagonal of 3s.
bomb::Graphics make_graphics() {
    std::vector<std::uint8_t> pixels(384 * 274);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 % 16);
    vesk::test::BfntSpec sheet;
    sheet.cels.assign(93, std::vector<std::uint8_t>(256, 0));
    for (int i = 0; i < 16; ++i) sheet.cels[92][i * 16 + i] = 3;
    return bomb::Graphics(Bytes(2048, 0x5A), vesk::test::write_cdg(384, 274, 0, {pixels}),
                          vesk::test::write_bfnt(sheet));
}

void BM_BombPictureFrame(benchmark::State& state) {
    const bomb::Graphics graphics = make_graphics();
    player::LifeState life;
    randring::SharedRandomRing ring;
    // Fixed ring bytes (i*37+11, cut to 8 bits) give every run the same random sequence.
    for (std::size_t i = 0; i < ring.bytes.size(); ++i) ring.bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    circle::System circles;
    bomb::Effect effect;
    Bytes page(bomb::kPageBytes, 0);
    std::uint16_t frame = 0;
    for (auto _ : state) {
        // Cycles the bomb frame through 48 to 175: frame 0 gives 48, frame 127 gives 175, and
        // frame 128 wraps back to 48.
        life.bomb_frame = static_cast<std::uint8_t>(48 + frame % 128);
        bomb::Context context{life, ring, circles, frame, static_cast<std::uint8_t>(frame % 4)};
        effect.render(application::Playchar::kessla, context);
        graphics.apply(effect.draws, page);
        // Clearing every circle's state keeps circles started in one frame out of the next, so
        // each iteration starts alike.
        for (auto& c : circles.circles) c.state = 0;
        ++frame;
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_BombPictureFrame);

void BM_BombOpeningTiles(benchmark::State& state) {
    const bomb::Graphics graphics = make_graphics();
    Bytes page(bomb::kPageBytes, 0);
    std::uint32_t pattern = 0;
    for (auto _ : state) {
        // Cycles through patterns 0 to 15 while the other arguments stay fixed.
        graphics.tiles(pattern++ % 16, 123, 15, page);
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_BombOpeningTiles);

}  // namespace
