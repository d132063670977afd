// Fuzzes the PAR reader: one member by name, then gathering mode into a map. Only the reader's
// own failures may come out, each with one of its messages.

#include "app/par_archive.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

bool known_message(std::string_view message) {
    for (const char* known : {"short PAR archive", "invalid PAR directory", "PAR terminal record changed",
                              "PAR member outside archive", "PAR repeat count missing", "PAR expansion exceeds length",
                              "unknown PAR compression", "PAR expanded size disagrees with directory",
                              "conflicting sound resource across archives"}) {
        if (message == known) return true;
    }
    return message.rfind("PAR member missing: ", 0) == 0;
}

template <typename Action>
void run(Action action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        if (!known_message(e.what())) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vesk::portable::Bytes archive(data, data + size);
    for (const char* name : {"OP1.PI", "A"}) {
        run([&] {
            const auto bytes = vesk::portable::archive_member(archive, name);
            if (bytes.size() > 0xFFFF) __builtin_trap();
        });
    }
    vesk::portable::SoundResources map;
    run([&] {
        if (!vesk::portable::archive_member(archive, "", &map).empty()) __builtin_trap();
    });
    // A second pass over the same archive finds equal bytes and must not report a conflict.
    vesk::portable::SoundResources again = map;
    run([&] {
        vesk::portable::archive_member(archive, "", &again);
        if (again != map) __builtin_trap();
    });
    return 0;
}
