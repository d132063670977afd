// Fuzzes the case index and the key scripts of the Music Room and ranking checks: only the modes'
// own messages may escape, every accepted case names a directory directly inside the check
// directory with a rank of 0 to 3, and every tick of a script reads inside it.

#include "diagnostics/checks/op_visits.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace ov = vesk::portable::op_visits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_op_visit_cases_" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    static const ov::Messages messages{"missing", "name/rank", "input", "shape", "malformed"};
    const std::filesystem::path check = "/check";
    try {
        ov::CaseIndex index(path, messages);
        while (const auto c = index.next()) {
            if (c->rank > 3 || !ov::plain_case_name(c->name)) __builtin_trap();
            const std::filesystem::path dir = check / c->name;
            if (dir.parent_path() != check || dir.filename() != c->name) __builtin_trap();
        }
        index.finish();
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        if (what != "name/rank" && what != "malformed") __builtin_trap();
    }
    try {
        const vesk::portable::Bytes script = ov::read_key_script(path, messages);
        if (script.size() != size || size % 2 != 0) __builtin_trap();
        for (std::uint32_t t = 0; t <= script.size() / 2 + 1; ++t) {
            const std::uint16_t key = ov::key_word(script, t);
            if (2 * std::size_t{t} + 2 > size && key != 0) __builtin_trap();
            if ((ov::host_word(key, false) & 0x0800) != 0) __builtin_trap();
            if ((ov::host_word(key, true) & ~0x382Fu) != 0) __builtin_trap();
        }
    } catch (const std::runtime_error& e) {
        if (std::strcmp(e.what(), "shape") != 0 || size % 2 == 0) __builtin_trap();
    }
    return 0;
}
