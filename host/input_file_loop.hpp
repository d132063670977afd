#pragma once
// The reading loop both platforms share (input_file_sdl.cpp, input_file_win32.cpp): each opens
// the file, checks its type, and hands its size and a read call to `read_open`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/input_file.hpp"

namespace vesk::portable::input_file::detail {

// Room made up front is what the size promises, up to this much: a size field is no promise, and
// anything past it is read in steps as a growing file is.
inline constexpr std::uint64_t kMostReserved = std::uint64_t{1} << 28;
// One step past the promised size: space is taken only for bytes that arrived.
inline constexpr std::size_t kStep = std::size_t{1} << 16;
// One read call asks for no more than this.
inline constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

// `read_some(into, count)` reads up to `count` bytes and returns how many arrived, 0 at the end of
// the file and a negative number on failure.
template <class ReadSome>
Result read_open(std::uint64_t size, std::uint64_t most, Beyond beyond, std::vector<std::uint8_t>& bytes,
                 ReadSome read_some) {
    // A read that ends without the file keeps nothing, not even the room made for it.
    const auto drop = [&bytes](Result result) {
        std::vector<std::uint8_t>().swap(bytes);
        return result;
    };
    if (beyond == Beyond::refuse && size > most) return Result::too_large;

    const std::uint64_t promised = std::min({size, most, kMostReserved});
    bytes.resize(static_cast<std::size_t>(promised));
    std::size_t used = 0;
    while (used < bytes.size()) {
        const long long got = read_some(bytes.data() + used, std::min(bytes.size() - used, kMostPerCall));
        if (got < 0) return drop(Result::failed);
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    if (used < promised) return Result::read;  // the file ended early

    // Past the promise: a growing file, one larger than the room made, or one without a size.
    std::vector<std::uint8_t> step(kStep);
    for (;;) {
        const std::uint64_t left = most - used;
        const std::size_t want =
            beyond == Beyond::refuse ? kStep : static_cast<std::size_t>(std::min<std::uint64_t>(left, kStep));
        if (want == 0) return Result::read;  // the prefix is complete
        const long long got = read_some(step.data(), want);
        if (got < 0) return drop(Result::failed);
        if (got == 0) return Result::read;
        if (static_cast<std::uint64_t>(got) > left) return drop(Result::too_large);  // only with `refuse`
        bytes.insert(bytes.end(), step.begin(), step.begin() + got);
        used += static_cast<std::size_t>(got);
    }
}

}  // namespace vesk::portable::input_file::detail
