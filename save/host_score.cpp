/*
 * Replays the File mirror's recorded calls on a private byte image and commits that image to disk
 * when a replayed close follows a change. Construction clears stale pending score commits and
 * seeds both the image and the mirror from the disk. The two entry points note the operation
 * count, run one score routine on the mirror, then replay what it recorded, so any rewrite of the
 * file reaches the disk before they return.
 */
#include "save/host_score.hpp"

#include <algorithm>
#include <stdexcept>

#include "save/configuration.hpp"

namespace vesk::portable::score_file {

namespace {

constexpr configuration::CommitNames score_names{".score-pending-", "score", "score"};

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

}  // namespace

HostStore::HostStore(const std::filesystem::path& directory) : HostStore(directory, save_commit::system_api()) {}

HostStore::HostStore(const std::filesystem::path& directory, const save_commit::Api& api)
    : api_(api), path_(directory / "ZEPHRA.SCR") {
    // Only pending directories with the score prefix are touched, so configuration commits in the
    // same directory are left alone.
    configuration::remove_stale_pending(directory, score_names);
    image_ = configuration::read_save_file(path_, "cannot read native score file", "native score read failed");
    // Both copies start equal; from here on they stay equal only through apply.
    file.image = image_;
    // A shorter file counts as missing, so the first load recreates it.
    file.present = image_.size() >= file_size;
}

std::filesystem::path HostStore::default_directory() { return save_commit::default_save_directory(); }

void HostStore::apply(const Operation& operation) {
    switch (operation.kind) {
    case op_exists: return;
    case op_open:
        if (open_) fail("native score file already open");
        mode_ = operation.first;
        open_ = true;
        dirty_ = false;
        // Create mode marks the replay dirty at once, so an open_create followed by a close with
        // no write still commits, here an empty file.
        if (mode_ == open_create) {
            image_.clear();
            dirty_ = true;
            position_ = 0;
        } else {
            position_ = mode_ == open_append ? image_.size() : 0;
        }
        return;
    case op_seek:
        // The cast rejects a negative origin too, since it becomes a value above 1.
        if (!open_ || static_cast<std::uint32_t>(operation.second) > 1) fail("invalid native score seek");
        position_ = operation.first + (operation.second == 1 ? position_ : 0);
        return;
    case op_read:
        if (!open_ || operation.second < 0) fail("invalid native score read");
        // Advancing by the delivered count keeps the position where File::read left it: 196 asked
        // at 1900 of a 1960-byte image delivered 60, ending at 1960.
        position_ += static_cast<std::uint64_t>(operation.second);  // served by `file`, not compared
        return;
    case op_write: {
        if (!open_ || mode_ == open_read || operation.second < 0 ||
            static_cast<std::size_t>(operation.second) != operation.bytes.size())
            fail("invalid native score write");
        const std::uint64_t end = position_ + operation.bytes.size();
        // A write past the end pads with zeros first: at position 392 on an empty image the image
        // grows to 588 bytes, 0..391 zero.
        if (image_.size() < end) image_.resize(end, 0);
        std::copy(operation.bytes.begin(), operation.bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(position_));
        dirty_ = true;
        position_ = end;
        return;
    }
    case op_close:
        if (!open_) fail("native score file already closed");
        // A failed commit leaves the replay open and dirty.
        if (dirty_) commit();
        open_ = false;
        dirty_ = false;
        return;
    default: return;
    }
}

void HostStore::commit() {
    configuration::commit_file(api_, path_, image_, score_names);
    // Counted only after commit_file returns, so a throwing commit is not counted.
    ++commit_count_;
}

void HostStore::apply_since(std::size_t first) {
    // An operation that throws stops the loop, and the ones after it are not replayed.
    for (std::size_t i = first; i < file.operations.size(); ++i) apply(file.operations[i]);
}

Digits HostStore::read_main_highscore(std::uint8_t character, std::uint8_t difficulty, const RandomSource& random) {
    const std::size_t first = file.operations.size();
    Section section{};
    // The section is scratch; a recreation the routine made (open_create, ten writes, close) is
    // committed when its close is replayed.
    const Digits digits = load_hiscore_main(section, file, character, difficulty, random);
    apply_since(first);
    return digits;
}

std::uint8_t HostStore::save_continue(std::uint8_t character, std::uint8_t difficulty, std::uint8_t stage, bool record,
                                      const Digits& score, const RandomSource& random) {
    const std::size_t first = file.operations.size();
    Section section{};
    const std::uint8_t row = continue_main(section, file, character, difficulty, stage, record, score, random);
    apply_since(first);
    return row;
}

}  // namespace vesk::portable::score_file
