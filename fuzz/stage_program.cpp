// Fuzzes STD stage program parsing and wave hand-out: only the program's own faults may escape.

#include "main/stage_program.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

namespace {

// Only an exact match against this list of parse faults is allowed.
bool allowed_parse_fault(const char* message) {
    for (const char* known : {"short STD word", "short STD extent", "STD order exceeds extent",
                              "STD speeds exceed extent", "STD script count exceeds capacity",
                              "short STD script header", "short STD script", "missing STD wave marker",
                              "short STD spawn count", "invalid STD spawn extent",
                              "STD spawn references missing script"})
        if (std::strcmp(message, known) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vesk::portable::stage::Program;
    try {
        Program program(std::span<const std::uint8_t>(data, size));
        // A parsed program must hold at least one script and no more than kMaxScripts.
        if (program.script_count == 0 || program.script_count > Program::kMaxScripts) __builtin_trap();
        for (unsigned id = 0; id < program.script_count; ++id)
            if (program.script(id).empty() || program.script(id).size() > 255) __builtin_trap();
        // The id equal to the count is one past the end and must throw out_of_range.
        try {
            (void)program.script(program.script_count);
            __builtin_trap();
        } catch (const std::out_of_range&) {
        }
        std::size_t handed = 0;
        for (const auto& wave : program.waves) {
            for (const auto& spawn : wave.spawns)
                if (spawn.script_id >= program.script_count) __builtin_trap();
            // Running a wave's own frame must hand out exactly the spawns that wave lists.
            const auto spawns = program.run(wave.frame, false);
            if (spawns != wave.spawns) __builtin_trap();
            ++handed;
            (void)program.original_cursor();
        }
        // After every wave has run, the program must report finished and each wave must have been
        // handed out once.
        if (!program.finished || handed != program.waves.size()) __builtin_trap();
    } catch (const std::invalid_argument& e) {
        if (!allowed_parse_fault(e.what())) __builtin_trap();
    }
    return 0;
}
