// Decoding one full-screen 640x400 PI picture.

#include "data/pi_image.hpp"
#include "support/pi_encoder.hpp"

#include <benchmark/benchmark.h>

namespace {

// The picture is built and encoded once, outside the timed loop, with a fixed seed of 42; each
// iteration decodes the whole file.
void decode_640x400(benchmark::State& state, vesk::test::PictureStyle style) {
    const vesk::portable::Bytes file = vesk::test::encode_pi(vesk::test::make_picture(640, 400, 42, style));
    for (auto _ : state) {
        const vesk::portable::PiImage image = vesk::portable::decode_pi(file);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    // Each iteration counts as half a byte per pixel, 128,000 bytes, whatever the file's size, so
    // styles compare on equal terms; file_bytes reports how large each style's encoding is.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 640 * 400 / 2);
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

}  // namespace

BENCHMARK_CAPTURE(decode_640x400, mixed, vesk::test::PictureStyle::mixed)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decode_640x400, blocks, vesk::test::PictureStyle::blocks)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decode_640x400, noise, vesk::test::PictureStyle::noise)->Unit(benchmark::kMicrosecond);
