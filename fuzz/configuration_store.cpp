// Fuzzes the configuration store on arbitrary file bytes, committing to a disk kept in memory:
// the store must come up with options the menus can show, keep a usable file as it is, replace
// an unusable one by the default record, and save both forms; only the store's own messages may
// come out of the record functions.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/memory_disk.hpp"
#include "save/configuration.hpp"

namespace {

using namespace vesk::portable;
using vesk::fuzz::check;
using vesk::fuzz::committed;

const std::filesystem::path& directory() { return vesk::fuzz::scratch_directory("vesk-fuzz-config"); }

bool shown_range(const menu::Options& o) {
    return o.rank <= 3 && o.lives >= 1 && o.lives <= 6 && o.bombs <= 2 && o.bgm <= 2 && o.se <= 2 && o.turbo <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes file(data, data + size);

    // The record functions alone.
    try {
        const menu::Options loaded = configuration::load(file);
        check(loaded.lives >= 1 && loaded.lives <= 6 && loaded.bombs <= 2 && loaded.bgm <= 2 && loaded.se <= 2);
    } catch (const std::runtime_error& e) {
        check(std::string_view(e.what()) == "incomplete VESK configuration record" && size < 10);
    }
    configuration::OptionBytes option_bytes{};
    for (std::size_t i = 0; i < 6 && i < size; ++i) option_bytes[i] = data[size - 1 - i];
    for (const bool full : {false, true}) {
        const Bytes saved = configuration::save(file, option_bytes, full);
        check(saved.size() == (size < 10 ? 10 : size));
        check(saved[9] == configuration::checksum(option_bytes));
        if (size > 10) check(std::equal(saved.begin() + 10, saved.end(), file.begin() + 10));
    }

    // The store.
    vesk::fuzz::write_input(directory() / "PAVO.CFG", data, size);
    committed.clear();
    configuration::HostStore store(directory(), vesk::fuzz::memory_api());
    check(shown_range(store.options()));
    const bool rewritten = !committed.empty();
    check(rewritten ? store.image() == committed && store.setup_pending() : store.image() == file);
    check(store.setup_pending() == (store.image()[0] == 0xFF));

    menu::Options chosen = configuration::decode(option_bytes);
    chosen.rank &= 3;
    for (const bool full : {false, true}) {
        store.save(chosen, full);
        check(store.image() == committed);
        check(store.options() == chosen);
        check(committed[0] == (store.setup_pending() ? 0xFF : chosen.rank));
    }
    if (store.setup_pending()) {
        store.complete_setup(chosen.bgm % 3, chosen.se % 3);
        store.save(store.options(), false);
        check(committed[0] == 1 && !store.setup_pending());
    }
    return 0;
}
