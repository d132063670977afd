#pragma once
// A save-file disk kept in memory for the fuzz targets of the save stores: every commit call
// succeeds, and `committed` holds the bytes of the last move. A scratch directory per target
// holds the file the store reads at construction.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/main.hpp"
#include "host/save_commit.hpp"

namespace vesk::fuzz {

inline vesk::portable::Bytes committed;
inline vesk::portable::Bytes pending;
inline int memory_file;

inline vesk::portable::save_commit::Api memory_api() {
    namespace sc = vesk::portable::save_commit;
    return {[](const std::filesystem::path&) {},
            [](const std::filesystem::path&) { return true; },
            [](const std::filesystem::path&) -> sc::Handle {
                pending.clear();
                return &memory_file;
            },
            [](sc::Handle, const std::uint8_t* data, std::size_t size) {
                pending.insert(pending.end(), data, data + size);
                return true;
            },
            [](sc::Handle) { return true; },
            [](sc::Handle) { return true; },
            [](const std::filesystem::path&, const std::filesystem::path&) -> std::uint32_t {
                committed = pending;
                return 0;
            },
            [](const std::filesystem::path&) -> std::uint32_t { return 0; },
            [](const std::filesystem::path&) {},
            [](const std::filesystem::path&) {}};
}

// A fresh directory under the temporary folder, made at the first call and removed when the
// process exits. One per fuzz target.
inline const std::filesystem::path& scratch_directory(const char* prefix) {
    struct Scratch {
        std::filesystem::path path;
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Scratch scratch = [prefix] {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
        return Scratch{pattern};
    }();
    return scratch.path;
}

// The input as the file a store reads. A new file each time: ext4 flushes a file that was
// truncated and rewritten when it is closed, which would make every run wait for the disk.
inline void write_input(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::filesystem::remove(path);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) __builtin_trap();
}

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace vesk::fuzz
