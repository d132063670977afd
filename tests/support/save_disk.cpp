/*
 * Backs the save-commit call table with two substitutes. The recording table passes each call to
 * the system's table after reach has logged the step's name in a process-wide record and checked
 * the armed plan. A chosen step can kill the process first, or fail in its own way: a thrown
 * filesystem_error, a null handle, false, or the plan's code. The memory table keeps the temporary
 * file in one byte buffer and swaps it into the committed buffer on each move, so a test can read
 * what the last commit left. arm sets the plan and empties the record, so it belongs before each
 * recorded sequence.
 */
#include "support/save_disk.hpp"

#include <signal.h>

#include <system_error>

namespace vesk::test::save_disk {

namespace sc = vesk::portable::save_commit;
using vesk::portable::Bytes;

namespace {

// A default Plan has neither fail nor kill set, so until arm chooses otherwise every call passes
// straight through.
Plan plan;
std::vector<std::string> record;

// Records the call and says whether it is the one to fail; kills first when asked to.
bool reach(Step step) {
    // The kill comes before the step is recorded or passed on, so the system call for that step
    // never runs in the killed process.
    if (plan.kill == step) ::raise(SIGKILL);
    record.emplace_back(step_name(step));
    return plan.fail == step;
}

// Failing directory steps throw filesystem_error carrying permission_denied, rather than returning
// a value as the other steps do.
[[noreturn]] void fail_directory(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, std::make_error_code(std::errc::permission_denied));
}

sc::Api system() { return sc::system_api(); }

void create_directories(const std::filesystem::path& directory) {
    if (reach(Step::create_directories)) fail_directory("injected create_directories", directory);
    system().create_directories(directory);
}

bool create_directory(const std::filesystem::path& directory) {
    if (reach(Step::create_directory)) fail_directory("injected create_directory", directory);
    return system().create_directory(directory);
}

sc::Handle create_file(const std::filesystem::path& path) {
    // The system create is skipped, so no temporary file is made for a failing create.
    if (reach(Step::create_file)) return nullptr;
    return system().create_file(path);
}

bool write(sc::Handle file, const std::uint8_t* data, std::size_t size) {
    // A failing write still leaves half the bytes in the temporary file.
    if (reach(Step::write)) {
        // With a size of 7, three bytes reach the file before false is returned.
        system().write(file, data, size / 2);
        return false;
    }
    return system().write(file, data, size);
}

bool sync(sc::Handle file) {
    if (reach(Step::sync)) return false;
    return system().sync(file);
}

bool close(sc::Handle file) {
    // A failing close still releases the handle.
    const bool fail = reach(Step::close);
    const bool closed = system().close(file);
    // False when the plan marks this step as failing or the system close itself fails.
    return !fail && closed;
}

std::uint32_t move(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The system move is skipped, so nothing is renamed, and the caller sees the plan's code.
    if (reach(Step::move)) return plan.code;
    return system().move(from, to);
}

std::uint32_t sync_directory(const std::filesystem::path& directory) {
    // The rename has happened when the directory sync fails.
    if (reach(Step::sync_directory)) return plan.code;
    return system().sync_directory(directory);
}

void remove_directory(const std::filesystem::path& directory) {
    if (reach(Step::remove_directory)) fail_directory("injected remove_directory", directory);
    system().remove_directory(directory);
}

void discard(const std::filesystem::path& path) {
    // discard has no Step, so it is always recorded and can never fail or kill.
    record.emplace_back("discard");
    system().discard(path);
}

// --- memory ---

Bytes pending;
// committed holds the bytes of the last move, and pending holds those written since the last
// create.
Bytes committed;
std::uint64_t moves = 0;
int memory_file = 0;

void memory_directories(const std::filesystem::path&) {}
bool memory_directory(const std::filesystem::path&) { return true; }
sc::Handle memory_create(const std::filesystem::path&) {
    // Each create starts an empty temporary buffer; the handle is the address of memory_file, the
    // same non-null value every time.
    pending.clear();
    return &memory_file;
}
bool memory_write(sc::Handle, const std::uint8_t* data, std::size_t size) {
    pending.insert(pending.end(), data, data + size);
    return true;
}
bool memory_sync(sc::Handle) { return true; }
bool memory_close(sc::Handle) { return true; }
std::uint32_t memory_move(const std::filesystem::path&, const std::filesystem::path&) {
    // A swap, not a copy: after a move, pending holds the previously committed bytes, which the
    // next create clears.
    committed.swap(pending);
    ++moves;
    return 0;
}
std::uint32_t memory_sync_directory(const std::filesystem::path&) { return 0; }
void memory_remove(const std::filesystem::path&) {}

}  // namespace

// These names are what calls() lists; a value outside the enumerators yields "?".
const char* step_name(Step step) {
    switch (step) {
    case Step::create_directories: return "create_directories";
    case Step::create_directory: return "create_directory";
    case Step::create_file: return "create_file";
    case Step::write: return "write";
    case Step::sync: return "sync";
    case Step::close: return "close";
    case Step::move: return "move";
    case Step::sync_directory: return "sync_directory";
    case Step::remove_directory: return "remove_directory";
    }
    return "?";
}

void arm(const Plan& chosen) {
    plan = chosen;
    // Clearing here makes calls() list only the calls made after this arm.
    record.clear();
}

const std::vector<std::string>& calls() { return record; }

sc::Api recording_api() {
    // The functions must follow the order in which sc::Api takes its members.
    return sc::Api{create_directories, create_directory, create_file,      write,  sync,
                   close,              move,             sync_directory,   remove_directory, discard};
}

sc::Api memory_api() {
    // memory_remove serves both remove_directory and discard, since the memory disk has nothing to
    // remove.
    return sc::Api{memory_directories, memory_directory, memory_create, memory_write,          memory_sync,
                   memory_close,       memory_move,      memory_sync_directory, memory_remove, memory_remove};
}

const Bytes& memory_bytes() { return committed; }
std::uint64_t memory_moves() { return moves; }

}  // namespace vesk::test::save_disk
