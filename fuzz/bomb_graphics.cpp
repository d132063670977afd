// Fuzzes the bomb's files: the input is split into a tile bitmap, a picture and a sprite sheet by
// two little-endian 16-bit lengths at its start. Only std::invalid_argument may escape parsing;
// a built Graphics must draw its picture, tiles and stars without leaving the page.

#include "main/player_bomb.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vesk::portable::Bytes;
    if (size < 4) return 0;
    const std::size_t bb_size = data[0] | data[1] << 8;
    const std::size_t cdg_size = data[2] | data[3] << 8;
    const std::uint8_t* p = data + 4;
    std::size_t left = size - 4;
    // A short input stands for a tile bitmap of zeros, so that the picture and sheet are reached.
    Bytes bb = bb_size <= left ? Bytes(p, p + bb_size) : Bytes(2048, 0);
    if (bb_size <= left) {
        p += bb_size;
        left -= bb_size;
    }
    const std::size_t take = cdg_size <= left ? cdg_size : left;
    Bytes cdg(p, p + take);
    const Bytes sheet(p + take, p + left);
    try {
        const vesk::portable::bomb::Graphics graphics(std::move(bb), std::move(cdg), sheet);
        Bytes page(vesk::portable::bomb::kPageBytes, 0);
        graphics.tiles(data[0] & 15, (data[1] | data[2] << 8) % 400, data[3], page);
        graphics.apply({{0, 0, 0, 3},
                        {1, 32, 56, 0},
                        {4, static_cast<std::int16_t>(data[0] << 8 | data[1]), static_cast<std::int16_t>(data[2] << 8 | data[3]), 7},
                        {4, 632, 399, 9}},
                       page);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
