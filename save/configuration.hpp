#pragma once
// The configuration file "PAVO.CFG": the six player options in the PC-98 game's 10-byte record,
//
//   0 rank (0xFF: first-run setup pending)  1 lives  2 bombs  3 bgm  4 se  5 turbo
//   6..8 zero in the full form, kept by the update form   9 checksum: low byte of the sum of 0..5
//
// and its native owner. Bytes past the tenth in a file that passed validation are carried along
// by every save.
//
// The front end builds a HostStore on the save directory at every OP start, runs the first-run
// setup while `setup_pending()`, and saves when a game starts, when the setup completes and when
// OP is left. Every write goes through commit_file, which the score store shares: the bytes go
// to a file in a fresh temporary directory beside the target, are forced to the disk, and the
// file is moved onto the target in one step, so the target is always the old or the new file,
// never a mixture or an empty file.

#include <array>
#include <cstdint>
#include <filesystem>

#include "app/main.hpp"
#include "host/save_commit.hpp"
#include "op/menu_options.hpp"

namespace vesk::portable::configuration {

inline constexpr std::size_t record_size = 10;
inline constexpr std::uint8_t setup_pending_rank = 0xFF;

using OptionBytes = std::array<std::uint8_t, 6>;

// Low 8 bits of the sum of the six option bytes.
std::uint8_t checksum(const OptionBytes& bytes);
// The six fields in file order, unchanged.
OptionBytes encode(const menu::Options& options);
// Bytes 0..4 unchanged, turbo 1 for any nonzero byte 5.
menu::Options decode(const OptionBytes& bytes);
// The options of a record, lives, bombs, bgm and se repaired (rank and turbo as they stand):
// "incomplete VESK configuration record" (runtime error) for fewer than 10 bytes.
menu::Options load(const Bytes& record);
// The record with the options written in the full form (bytes 6..8 zeroed) or the update form.
Bytes save(const Bytes& record, const OptionBytes& options, bool full);

// The names one commit uses: the temporary directory's prefix, the temporary file's name and the
// word in the messages ("configuration", "score").
struct CommitNames {
    const char* prefix;
    const char* file;
    const char* subject;
};

inline constexpr CommitNames configuration_names{".config-pending-", "config", "configuration"};

// Removes from `directory` what interrupted commits of these names left behind: directories whose
// name is exactly one commit_file makes (prefix, the clock count, "-", the try number), that are
// real directories and not links to one, and that were last written over a minute ago, so that a
// commit another running copy is making meanwhile is never broken. Of such a directory only its
// temporary file (`names.file`) is removed, and the directory only once it is then empty; nothing
// else is touched, no link is followed, and nothing here ever fails.
void remove_stale_pending(const std::filesystem::path& directory, const CommitNames& names);

// Replaces `target` by a file holding `bytes`, atomically and durably. Runtime errors
// "cannot reserve native <subject> temporary directory", "cannot create native <subject>
// temporary file", "cannot write ..." (also when the data cannot be synced), "cannot close ...",
// "cannot replace native <subject> file (Win32 error N)" (the move or the directory sync);
// directory errors are std::filesystem::filesystem_error. On failure the target is either
// untouched or already wholly replaced, and no temporary file or directory is left behind.
void commit_file(const save_commit::Api& api, const std::filesystem::path& target, const Bytes& bytes,
                 const CommitNames& names);

// The owner of "PAVO.CFG" in one directory. It reads the file once, at construction, and writes
// the default record FF 03 02 01 01 01 00 00 00 07 when the file is missing or unusable. Building
// it first clears the directory of stale configuration commits (remove_stale_pending).
class HostStore {
public:
    // Runtime errors "cannot read native configuration", "native configuration read failed" and
    // those of the commit.
    explicit HostStore(const std::filesystem::path& directory);
    HostStore(const std::filesystem::path& directory, const save_commit::Api& api);

    // Writes the options (rank 0xFF while the setup is pending) and commits. On failure nothing
    // in the store changes.
    void save(const menu::Options& options, bool full);
    // Ends the first-run setup in memory: "invalid native setup completion" (runtime error)
    // unless it is pending and both modes are at most 2. The caller saves next (update form).
    void complete_setup(std::uint8_t bgm, std::uint8_t se);
    // Replaces the file on disk by the bytes.
    void commit(const Bytes& bytes);

    const std::filesystem::path& path() const { return path_; }
    const Bytes& image() const { return image_; }
    // As the menus present them: the rank is never 0xFF (1 while the setup is pending).
    const menu::Options& options() const { return options_; }
    bool setup_pending() const { return setup_pending_; }

private:
    save_commit::Api api_;
    std::filesystem::path path_;
    Bytes image_;
    menu::Options options_{};
    bool setup_pending_ = false;
};

// The whole of a save file: empty when nothing exists at the path. Runtime errors
// "cannot read native <subject>" when it cannot be opened or is not a regular file once links are
// followed (a FIFO, a device, a directory: refused before anything is read), and
// "native <subject> read failed" on a hard read error. Shared by both stores.
Bytes read_save_file(const std::filesystem::path& path, const char* cannot_read, const char* read_failed);

}  // namespace vesk::portable::configuration
