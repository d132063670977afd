#pragma once
// Substitutes for the save-file commit's calls (save_commit::Api): the system's calls with a
// record of each one and a chosen step that fails or kills the process, and a disk kept in
// memory. The records are process-wide; one test at a time uses them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "host/save_commit.hpp"

namespace vesk::test::save_disk {

enum class Step {
    create_directories,
    create_directory,
    create_file,
    write,
    sync,
    close,
    move,
    sync_directory,
    remove_directory,
};
inline constexpr Step all_steps[] = {Step::create_directories, Step::create_directory, Step::create_file,
                                     Step::write,              Step::sync,             Step::close,
                                     Step::move,               Step::sync_directory,   Step::remove_directory};
const char* step_name(Step step);

struct Plan {
    std::optional<Step> fail;  // this step fails, each time it is reached: a thrown
                               // filesystem_error, a null handle, false or `code`
    std::uint32_t code = 1117; // the Win32 code a failing move or directory sync answers
    std::optional<Step> kill;  // SIGKILL just before this step
};

inline Plan fail_at(Step step) {
    Plan plan;
    plan.fail = step;
    return plan;
}
inline Plan kill_at(Step step) {
    Plan plan;
    plan.kill = step;
    return plan;
}

// Arms the plan and empties the record.
void arm(const Plan& plan);
// Names of the calls made since `arm` ("write", "sync", ...), failed ones included.
const std::vector<std::string>& calls();
// The system's calls behind the plan.
vesk::portable::save_commit::Api recording_api();

// No disk: every call succeeds; `memory_bytes` holds what the last move committed and
// `memory_moves` counts the moves.
vesk::portable::save_commit::Api memory_api();
const vesk::portable::Bytes& memory_bytes();
std::uint64_t memory_moves();

}  // namespace vesk::test::save_disk
