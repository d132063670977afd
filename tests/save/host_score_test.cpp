/*
 * Exercises the native score store that mirrors ZEPHRA.SCR, a file of ten 196-byte sections (1960
 * bytes) in a save directory. Tests construct HostStore on a TempDir and drive it either through
 * high-level reads and saves or by applying recorded operations (open, seek, read, write, close).
 * They then compare image(), file.image, the bytes on disk, commit_count() and the number of
 * random draws CountingRandom saw. Reading a missing, short or damaged file rebuilds it with fresh
 * draws and commits once, while reading a good file commits nothing. Other tests cover the default
 * directory taken from the environment, replay argument checks, repair of a damaged section after
 * another section is saved, refusal of non-regular files and removal of stale pending directories.
 */
#include "save/host_score.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "op/op_score.hpp"
#include "support/expect_throw.hpp"
#include "support/save_disk.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

namespace vesk::portable::score_file {
namespace {

using vesk::test::CountingRandom;
using vesk::test::expect_throw_message;
using vesk::test::read_bytes;
using vesk::test::score_digits;
using vesk::test::TempDir;
using vesk::test::write_bytes;

// Copies section index out of an image whose 196-byte sections lie back to back. The image must
// hold at least 196 * (index + 1) bytes.
Section stored_at(const Bytes& image, std::size_t index) {
    Section section{};
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(196 * index), 196, section.begin());
    return section;
}

// Sets an environment variable for the scope, restoring it after.
class ScopedEnv {
public:
    // The old value is copied before setenv, since getenv's pointer may not survive the change,
    // and a null value unsets the variable. name_ keeps only the pointer, so name must outlive the
    // object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts back the old value, or removes the variable if it had none, so later tests see the
    // environment as it was.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(NativeScoreStore, DefaultDirectoryFollowsXdgThenHome) {
    TempDir data;
    TempDir home;
    {
        ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
        ScopedEnv h("HOME", home.path().c_str());
        // An absolute XDG_DATA_HOME wins, and the directory is its VESK subfolder.
        EXPECT_EQ(HostStore::default_directory(), data.path() / "VESK");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
        ScopedEnv h("HOME", home.path().c_str());
        // A relative XDG_DATA_HOME is ignored and HOME/.local/share/VESK is used instead.
        EXPECT_EQ(HostStore::default_directory(), home.path() / ".local" / "share" / "VESK");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv h("HOME", "");
        // With XDG_DATA_HOME unset and HOME empty no directory can be derived, and the message
        // points at --save-dir.
        expect_throw_message<std::runtime_error>([] { HostStore::default_directory(); },
                                                 "cannot determine native save directory; supply --save-dir");
    }
    // A store on the default directory creates it on its first commit.
    ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
    HostStore store(HostStore::default_directory());
    CountingRandom random;
    // With no file present, this read causes the first commit, which creates the folder and writes
    // the full 1960 bytes.
    store.read_main_highscore(0, 0, random.source());
    EXPECT_EQ(read_bytes(data / "VESK" / "ZEPHRA.SCR").size(), 1960u);
}

TEST(NativeScoreStore, MissingFileIsRecreatedByTheFirstReadAndCommittedOnce) {
    TempDir dir;
    HostStore store(dir.path());
    // Construction with no file leaves the image empty and writes nothing to disk.
    EXPECT_TRUE(store.image().empty());
    EXPECT_FALSE(store.file.present);
    EXPECT_EQ(store.path(), dir / "ZEPHRA.SCR");
    EXPECT_FALSE(std::filesystem::exists(dir / "ZEPHRA.SCR"));
    CountingRandom random;
    // The read rebuilds the file with ten draws, commits it a single time and yields the highscore
    // 100000.
    EXPECT_EQ(store.read_main_highscore(1, 4, random.source()), score_digits(100000));
    EXPECT_EQ(random.count(), 10u);
    EXPECT_EQ(store.commit_count(), 1u);
    EXPECT_EQ(read_bytes(dir / "ZEPHRA.SCR"), store.image());
    EXPECT_EQ(store.file.image, store.image());
    // The file is closed again after the read.
    EXPECT_FALSE(store.open());
    // The next read finds it good and draws nothing.
    EXPECT_EQ(store.read_main_highscore(0, 0, random.source()), score_digits(100000));
    EXPECT_EQ(random.count(), 10u);
    EXPECT_EQ(store.commit_count(), 1u);
}

TEST(NativeScoreStore, FileSizes) {
    struct Case {
        std::size_t size;
        bool present;
    };
    // Files under 1960 bytes count as absent and are rebuilt to exactly 1960 bytes; files of 1960
    // bytes or more are used as they are.
    for (const Case c : {Case{0, false}, Case{1959, false}, Case{1960, true}, Case{3000, true}}) {
        const std::string label = std::to_string(c.size);
        TempDir dir;
        const Bytes file = vesk::test::score_file_image(vesk::test::default_sections(), c.size);
        write_bytes(dir / "ZEPHRA.SCR", file);
        HostStore store(dir.path());
        EXPECT_EQ(store.image(), file) << label;
        EXPECT_EQ(store.file.image, file) << label;
        EXPECT_EQ(store.file.present, c.present) << label;

        CountingRandom random;
        store.read_main_highscore(0, 1, random.source());
        EXPECT_EQ(store.commit_count(), c.present ? 0u : 1u) << label;
        EXPECT_EQ(read_bytes(dir / "ZEPHRA.SCR").size(), c.present ? c.size : 1960u) << label;

        // A name-entry save writes only its sections: extra bytes stay.
        vesk::test::name_entry_save(store, 1, 3, score_digits(123450), random.source());
        const Bytes saved = read_bytes(dir / "ZEPHRA.SCR");
        EXPECT_EQ(saved.size(), c.present ? c.size : 1960u) << label;
        if (c.size == 3000) {
            // Bytes past the ten sections survive the save.
            EXPECT_TRUE(std::equal(file.begin() + 1960, file.end(), saved.begin() + 1960));
        }
        EXPECT_EQ(saved, store.image()) << label;
        EXPECT_EQ(saved, store.file.image) << label;
    }

    // A recreation truncates a longer file to 1960 bytes.
    TempDir dir;
    auto sections = vesk::test::default_sections();
    // A bad checksum in section 0 makes the read rebuild the file. A rebuild writes only 1960
    // bytes, dropping the extra 1040 of the 3000.
    sections[0].damage = vesk::test::ScoreDamage::checksum_low;
    write_bytes(dir / "ZEPHRA.SCR", vesk::test::score_file_image(sections, 3000));
    HostStore store(dir.path());
    CountingRandom random;
    EXPECT_EQ(store.read_main_highscore(0, 0, random.source()), score_digits(100000));
    EXPECT_EQ(read_bytes(dir / "ZEPHRA.SCR").size(), 1960u);
    EXPECT_EQ(store.image().size(), 1960u);
}

TEST(NativeScoreStore, ReplayChecks) {
    struct Case {
        const char* label;
        std::vector<Operation> before;
        Operation operation;
        const char* message;
    };
    const Operation open_read_op{op_open, open_read, 0, {}};
    const Operation open_append_op{op_open, open_append, 0, {}};
    // The third field is a length for reads and writes; it must not be negative, and for a write
    // it must equal the data's size. Seek accepts only origins 0 and 1, writes are refused in read
    // mode, and open and close must alternate.
    const Case cases[] = {
        {"read before open", {}, {op_read, 196, 196, Bytes(196)}, "invalid native score read"},
        {"negative read", {open_read_op}, {op_read, 196, -1, {}}, "invalid native score read"},
        {"seek before open", {}, {op_seek, 0, 0, {}}, "invalid native score seek"},
        {"seek origin 2", {open_read_op}, {op_seek, 0, 2, {}}, "invalid native score seek"},
        {"seek origin -1", {open_read_op}, {op_seek, 0, -1, {}}, "invalid native score seek"},
        {"write before open", {}, {op_write, 196, 196, Bytes(196)}, "invalid native score write"},
        {"write in mode 0", {open_read_op}, {op_write, 196, 196, Bytes(196)}, "invalid native score write"},
        {"write length mismatch", {open_append_op}, {op_write, 196, 196, Bytes(195)}, "invalid native score write"},
        {"negative write", {open_append_op}, {op_write, 196, -196, Bytes(196)}, "invalid native score write"},
        {"open twice", {open_read_op}, open_read_op, "native score file already open"},
        {"close twice", {open_read_op, {op_close, 0, 0, {}}}, {op_close, 0, 0, {}}, "native score file already closed"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_bytes(dir / "ZEPHRA.SCR", vesk::test::score_file_image(vesk::test::default_sections()));
        HostStore store(dir.path());
        // The case's earlier operations run first, so the failing one meets the intended open or
        // closed state.
        for (const auto& op : c.before) store.apply(op);
        expect_throw_message<std::runtime_error>([&] { store.apply(c.operation); }, c.message);
    }
}

TEST(NativeScoreStore, ReplayMovesLikeTheFile) {
    TempDir dir;
    const Bytes file = vesk::test::score_file_image(vesk::test::default_sections());
    write_bytes(dir / "ZEPHRA.SCR", file);
    // With memory_api the commit lands in save_disk's memory, which memory_bytes() returns.
    HostStore store(dir.path(), vesk::test::save_disk::memory_api());
    store.apply({op_exists, 1, 0, {}});
    store.apply({7, 1, 2, Bytes(3)});  // unknown kinds are ignored
    store.apply({op_open, open_read, 0, {}});
    EXPECT_TRUE(store.open());
    EXPECT_FALSE(store.dirty());
    store.apply({op_seek, 392, 0, {}});
    // Origin 0 seeks to an absolute position and origin 1 moves relative to the current one: 392,
    // then 392 + 980 = 1372.
    store.apply({op_seek, 980, 1, {}});
    EXPECT_EQ(store.position(), 1372u);
    // The read advances by the third field, 100, not by the 196: 1372 + 100 = 1472.
    store.apply({op_read, 196, 100, Bytes(100)});
    EXPECT_EQ(store.position(), 1472u);
    store.apply({op_close, 0, 0, {}});
    // Closing an unmodified file commits nothing.
    EXPECT_EQ(store.commit_count(), 0u);
    EXPECT_EQ(store.image(), file);

    store.apply({op_open, open_append, 0, {}});
    // Append mode starts at the end, position 1960.
    EXPECT_EQ(store.position(), 1960u);
    EXPECT_EQ(store.mode(), open_append);
    store.apply({op_seek, 2000, 0, {}});
    // Writing at 2000, past the end, zero-fills bytes 1960 to 1999 and grows the image to 2000 + 3
    // = 2003.
    store.apply({op_write, 196, 3, Bytes{1, 2, 3}});
    EXPECT_TRUE(store.dirty());
    EXPECT_EQ(store.image().size(), 2003u);
    EXPECT_EQ(store.image()[1999], 0);
    EXPECT_EQ(store.image()[2000], 1);
    store.apply({op_close, 0, 0, {}});
    // Closing a modified file commits it once.
    EXPECT_EQ(store.commit_count(), 1u);
    EXPECT_EQ(vesk::test::save_disk::memory_bytes(), store.image());

    // Create mode empties the image and marks it dirty, so closing commits an empty file.
    store.apply({op_open, open_create, 0, {}});
    EXPECT_TRUE(store.image().empty());
    EXPECT_TRUE(store.dirty());
    store.apply({op_close, 0, 0, {}});
    EXPECT_EQ(store.commit_count(), 2u);
    EXPECT_TRUE(vesk::test::save_disk::memory_bytes().empty());
}

TEST(NativeScoreStore, ContinueWithoutRecordReadsOnly) {
    TempDir dir;
    write_bytes(dir / "ZEPHRA.SCR", vesk::test::score_file_image(vesk::test::default_sections()));
    HostStore store(dir.path());
    CountingRandom random;
    // With the flag false the call returns 255 without saving. It records five operations the
    // first time and six more the second, and draws and commits nothing.
    EXPECT_EQ(store.save_continue(0, 2, 3, false, score_digits(5000000), random.source()), 255);
    EXPECT_EQ(store.file.operations.size(), 5u);
    EXPECT_EQ(store.save_continue(1, 2, 3, false, score_digits(5000000), random.source()), 255);
    EXPECT_EQ(store.file.operations.size(), 11u);
    EXPECT_EQ(store.commit_count(), 0u);
    EXPECT_EQ(random.count(), 0u);

    // With the flag true the call returns 0, draws once and commits once. The test then checks
    // section 7 of the file.
    EXPECT_EQ(store.save_continue(1, 2, 6, true, score_digits(5000000), random.source()), 0);
    EXPECT_EQ(store.commit_count(), 1u);
    EXPECT_EQ(random.count(), 1u);
    const Bytes disk = read_bytes(dir / "ZEPHRA.SCR");
    EXPECT_EQ(disk, store.file.image);
    Section section = stored_at(disk, 7);
    ASSERT_EQ(decode(section), 0);
    EXPECT_EQ(section[4], 0xAC);  // C of CONTINUE
    EXPECT_EQ(section[176], 0xA1);
}

// One damaged byte under a score digit of one section. A name-entry save of another section
// re-keys it with a fresh checksum over the damaged bytes; loading it then must still repair
// the file instead of handing bad digits to the ranking.
TEST(NativeScoreStore, DamagedByteIsRepairedAfterAnotherSectionIsSaved) {
    TempDir dir;
    auto sections = vesk::test::default_sections();
    const std::size_t damaged = vesk::test::section_index(0, 2);
    sections[damaged].damage = vesk::test::ScoreDamage::stored_byte;
    // The damaged byte sits 94 + 24 + 2 = 120 bytes into the section, and 0x40 is the bit flipped
    // there.
    sections[damaged].damage_offset = 94 + 8 * 3 + 2;  // row 3, digit 2
    sections[damaged].damage_mask = 0x40;
    write_bytes(dir / "ZEPHRA.SCR", vesk::test::score_file_image(sections));
    HostStore store(dir.path());
    CountingRandom random;
    vesk::test::name_entry_save(store, 1, 1, score_digits(400000), random.source());
    EXPECT_EQ(store.commit_count(), 1u);

    // The damaged section now passes its checksum, but its digits are not digits.
    Section section = stored_at(store.image(), damaged);
    ASSERT_EQ(decode(section), 0);
    EXPECT_FALSE(well_formed(section));

    const std::size_t draws = random.count();
    Section loaded{};
    const std::size_t first = store.file.operations.size();
    // load_for returns 1 and draws 20 more values. apply_since(first) then applies only the
    // operations added after index first, which commits the file a second time.
    EXPECT_EQ(load_for(loaded, store.file, 0, 2, random.source()), 1);
    store.apply_since(first);
    EXPECT_EQ(random.count(), draws + 20);
    EXPECT_EQ(store.commit_count(), 2u);
    EXPECT_TRUE(well_formed(loaded));
    const Bytes disk = read_bytes(dir / "ZEPHRA.SCR");
    // All ten sections on disk pass both checks afterwards.
    for (std::size_t i = 0; i < 10; ++i) {
        Section repaired = stored_at(disk, i);
        EXPECT_EQ(decode(repaired), 0) << i;
        EXPECT_TRUE(well_formed(repaired)) << i;
    }

    // The title program's reading repairs the same way.
    write_bytes(dir / "ZEPHRA.SCR", vesk::test::score_file_image(sections));
    HostStore again(dir.path());
    vesk::test::name_entry_save(again, 1, 1, score_digits(400000), random.source());
    op_score::State scores{};
    const std::size_t before = again.file.operations.size();
    // State::read meets the same damage, and applying its operations commits a second time, with
    // rank 1 as the result.
    scores.read(again.file, 1, random.source());
    again.apply_since(before);
    EXPECT_EQ(again.commit_count(), 2u);
    EXPECT_EQ(scores.rank, 1);
}

// Anything but a regular file at the score file's name is refused before a byte is read.
TEST(NativeScoreStore, NotAFileIsRefused) {
    TempDir dir;
    for (const vesk::test::NotAFile& f : vesk::test::not_regular_files(dir.path(), "ZEPHRA.SCR")) {
        expect_throw_message<std::runtime_error>([&] { HostStore store(f.folder); }, "cannot read native score file");
    }
    TempDir memory;
    // /proc/self/mem passes as a regular file, so this failure comes from the read itself.
    std::filesystem::create_symlink("/proc/self/mem", memory / "ZEPHRA.SCR");
    expect_throw_message<std::runtime_error>([&] { HostStore store(memory.path()); }, "native score read failed");
}

// Stale pending directories of interrupted score commits, with and without their temporary file,
// are gone after a save; a look-alike name and the configuration store's leftovers stay.
TEST(NativeScoreStore, StalePendingDirectoriesAreRemovedAtStart) {
    namespace fs = std::filesystem;
    TempDir dir;
    // .score-pending-100-7 goes because 100 is only the stamp. The .bak suffix and the
    // configuration store's directory stay.
    for (const char* name : {".score-pending-99-0", ".score-pending-100-7", ".score-pending-1-2.bak",
                             ".config-pending-1-2"}) {
        fs::create_directory(dir / name);
    }
    write_bytes(dir / ".score-pending-99-0" / "score", Bytes(1960, 1));
    write_bytes(dir / ".config-pending-1-2" / "config", {1});
    // Backdating by an hour makes every entry old enough to count as stale.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));

    HostStore store(dir.path());
    CountingRandom random;
    // The read with no file commits once, and the check below runs after that commit.
    store.read_main_highscore(0, 0, random.source());
    ASSERT_EQ(store.commit_count(), 1u);

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".config-pending-1-2", ".score-pending-1-2.bak", "ZEPHRA.SCR"}));
}

}  // namespace
}  // namespace vesk::portable::score_file
