#pragma once
// The native owner of "ZEPHRA.SCR" in the save directory.
//
// The store reads the file once, when it is built, and hands the score routines a
// score_file::File that mirrors it in memory. Whoever runs a routine on `file` remembers how
// many operations it held before and passes each one recorded since to `apply`, in order; the
// store replays it on its own copy of the bytes, and a replayed close after a change commits
// that copy to disk (configuration::commit_file, names ".score-pending-" and "score"). While
// every operation is replayed once, in order, `image()` equals `file.image` and the disk.
//
// The store never validates or writes the file at construction: a missing, short (under 1960 bytes) or
// damaged file is replaced by the first load through `file`. MAIN asks it for the high score when
// a game state is built with a store, the front end enters a continued game through it, and OP
// and the name entry forward their operations. One thread uses a store; there is no locking.

#include <cstdint>
#include <filesystem>

#include "app/main.hpp"
#include "host/save_commit.hpp"
#include "save/score_file.hpp"

namespace vesk::portable::score_file {

class HostStore {
public:
    // Clears the directory of stale score commits (configuration::remove_stale_pending), then
    // reads the file: runtime errors "cannot read native score file" (also for anything but a
    // regular file) and "native score read failed".
    explicit HostStore(const std::filesystem::path& directory);
    HostStore(const std::filesystem::path& directory, const save_commit::Api& api);

    // The save directory of both save files when none is given: on Windows %LOCALAPPDATA%\VESK
    // (else %USERPROFILE%\AppData\Local\VESK), elsewhere $XDG_DATA_HOME/VESK (when absolute, else
    // $HOME/.local/share/VESK); else "cannot determine native save directory; supply --save-dir".
    static std::filesystem::path default_directory();

    // Replays one recorded operation on `image()`. Runtime errors "native score file already
    // open", "invalid native score seek", "invalid native score read", "invalid native score
    // write", "native score file already closed", and a close's commit failures; after a failed
    // commit the replay stays open and dirty. Kinds above 5 are ignored.
    void apply(const Operation& operation);
    // Replays every operation `file` recorded from index `first` on, in order: what a caller
    // does after running a routine on `file`.
    void apply_since(std::size_t first);
    // Writes `image()` to the target. Success counts in `commit_count()`.
    void commit();

    // Row 0 of that section, for MAIN's high-score display; replays the routine's operations, so
    // a recreation of the file is committed here.
    Digits read_main_highscore(std::uint8_t character, std::uint8_t difficulty, const RandomSource& random);
    // Enters a continued game's score (when `record`) and replays: the row, or 255.
    std::uint8_t save_continue(std::uint8_t character, std::uint8_t difficulty, std::uint8_t stage, bool record,
                               const Digits& score, const RandomSource& random);

    // The mirror the routines run on.
    File file;

    const std::filesystem::path& path() const { return path_; }
    const Bytes& image() const { return image_; }
    std::uint64_t position() const { return position_; }
    bool open() const { return open_; }
    bool dirty() const { return dirty_; }
    OpenMode mode() const { return mode_; }
    std::uint32_t commit_count() const { return commit_count_; }

private:
    save_commit::Api api_;
    std::filesystem::path path_;
    Bytes image_;
    std::uint64_t position_ = 0;
    bool open_ = false;
    bool dirty_ = false;
    OpenMode mode_ = open_read;
    std::uint32_t commit_count_ = 0;
};

}  // namespace vesk::portable::score_file
