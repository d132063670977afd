/*
 * Shared helpers for the headless check modes: stepping a FrontEnd one refresh at a time,
 * preparing a check directory that must not already exist, building a private save directory so
 * fixtures never write the run's own save files, reading whole input files with a byte cap,
 * flattening the player's actors into comparable integers, and sending std::cout elsewhere for a
 * scope. with_private_save returns a changed copy of MainAssets, and a fixture hands that copy to
 * its own FrontEnd. read_check_input feeds the checked writer in copy_check_input. A
 * StdoutRedirect must outlive every write to std::cout that is meant to reach its target.
 */
#include "diagnostics/check_harness.hpp"

#include "host/input_file.hpp"
#include "host/stdout_mode.hpp"
#include "save/host_score.hpp"

#include <iostream>
#include <optional>
#include <system_error>

namespace vesk::portable::harness {

void refresh(FrontEnd& front, std::uint16_t host) { front.advance(host, false, false); }

void press_after_idle(FrontEnd& front, std::uint16_t host) {
    refresh(front, 0);
    refresh(front, 0);
    // The wanted word comes last, so the front end sees it right after two refreshes with no keys
    // down.
    refresh(front, host);
}

void prepare_check_directory(const std::filesystem::path& dir, const std::string& message) {
    // Only "not found" admits the run: an unreadable status is refused as well as an existing entry.
    std::error_code error;
    // The error_code overload does not throw, so a status that cannot be read falls through to the
    // same refusal as an existing entry.
    const std::filesystem::file_status status = std::filesystem::status(dir, error);
    require_view(status.type() == std::filesystem::file_type::not_found, message.c_str());
    // The throwing overload is used here, so a directory that cannot be created raises
    // std::filesystem::filesystem_error rather than returning.
    std::filesystem::create_directories(dir);
}

std::filesystem::path picture_path(const std::filesystem::path& dir, const std::string& name) {
    return dir / (name + ".bmp");
}

std::filesystem::path run_save_directory(const MainAssets& assets) {
    // An empty save_dir selects the store's default directory; any other value is used as given.
    return assets.save_dir.empty() ? score_file::HostStore::default_directory() : assets.save_dir;
}

MainAssets with_private_save(const MainAssets& assets, const std::filesystem::path& dir) {
    const std::filesystem::path source = run_save_directory(assets);
    const std::filesystem::path save = dir / "save";
    std::filesystem::create_directories(save);
    for (const char* name : {"PAVO.CFG", "ZEPHRA.SCR"}) {
        std::error_code error;
        // A missing source file, or one whose status cannot be read, is skipped, so a first run
        // with no saves still gets an empty private directory.
        if (!std::filesystem::is_regular_file(source / name, error)) continue;
        // overwrite_existing lets a repeated call into the same check directory replace earlier
        // copies instead of throwing.
        std::filesystem::copy_file(source / name, save / name, std::filesystem::copy_options::overwrite_existing);
    }
    // The caller's assets are left unchanged; only the returned copy points at the private
    // directory.
    MainAssets copy = assets;
    copy.save_dir = save;
    return copy;
}

bool open_plan(std::istringstream& in, const std::filesystem::path& path) {
    const std::optional<Bytes> bytes = input_file::read_whole(path, kPlanMost);
    // A missing or oversized file leaves the stream with an empty buffer, so a caller that ignores
    // the result parses nothing.
    in.str(bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    // str() does not reset the state flags, so eof or fail left by an earlier parse of a reused
    // stream would otherwise block every later read.
    in.clear();
    return bytes.has_value();
}

Bytes read_check_input(const std::filesystem::path& path, std::uint64_t most, const char* message) {
    std::optional<Bytes> bytes = input_file::read_whole(path, most);
    require_view(bytes.has_value(), message);
    // require_view has already thrown if the optional is empty, so the dereference is reached only
    // with a value, and the buffer is moved out rather than copied.
    return std::move(*bytes);
}

void copy_check_input(const std::filesystem::path& from, const std::filesystem::path& to, std::uint64_t most,
                      const char* read_message, const char* write_message) {
    // The one write message is passed for both failure texts the writer takes.
    write_check_file(to, read_check_input(from, most, read_message), write_message, write_message);
}

std::vector<std::int32_t> actor_prefix(const gameplay::State& game, ActorVariant variant) {
    const shot::Snapshot& shots = game.shots.snapshot();
    std::vector<std::int32_t> values = {
        game.movement.motion.current.x,
        game.movement.motion.current.y,
        shots.trigger,
        shots.pattern_counter,
        shots.laser.time,
    };
    if (variant == ActorVariant::b) values.push_back(game.lifecycle.life.invincibility);
    if (variant == ActorVariant::c) {
        values.push_back(shots.laser.origin.x);
        values.push_back(shots.laser.origin.y);
    }
    // Four values per slot are reserved on top of the header already in the vector: for variant a,
    // 5 + 4 × 68 = 277.
    values.reserve(values.size() + 4 * shot::kSlots);
    for (const shot::Slot& slot : shots.slots) {
        values.push_back(slot.state);
        // The byte cast widens the pattern to 0..255, so it is never sign-extended into the int32
        // list.
        values.push_back(static_cast<std::uint8_t>(slot.pattern));
        values.push_back(slot.motion.current.x);
        values.push_back(slot.motion.current.y);
    }
    return values;
}

std::vector<std::int32_t> actor_prefix(const FrontEnd& front, ActorVariant variant) {
    // The check comes before the dereference, so a front end outside MAIN throws instead of
    // reading a null game.
    require_view(front.game != nullptr, "MAIN scene is not active");
    return actor_prefix(*front.game, variant);
}

StdoutRedirect::StdoutRedirect(std::streambuf* target, bool binary_stdout)
    : original_(std::cout.rdbuf()), binary_(binary_stdout) {
    // Text already buffered is flushed to the original destination before the switch, so none of
    // it ends up in the target.
    std::cout.flush();
    // The mode returned by set_binary is kept so the destructor can put it back; it is only
    // touched when binary output was asked for.
    if (binary_) previous_mode_ = stdout_mode::set_binary();
    std::cout.rdbuf(target);
}

StdoutRedirect::~StdoutRedirect() {
    // The target may already have failed; what it holds is the mode's business, not the restore's.
    std::cout.flush();
    // clear() removes any fail or bad state the target left behind; otherwise std::cout would stay
    // failed and drop all later output to the real console.
    std::cout.clear();
    std::cout.rdbuf(original_);
    // The mode is restored only when the constructor changed it, so previous_mode_ is read only
    // after set_binary has filled it.
    if (binary_) stdout_mode::restore(previous_mode_);
}

}  // namespace vesk::portable::harness
