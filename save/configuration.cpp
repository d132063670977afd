/*
 * Holds the options record in a host file. Checksum and byte-level encode, decode, load and save
 * sit beside a commit that writes into a fresh pending directory, syncs, then moves over the
 * target. HostStore sweeps stale pending directories and reads the file on construction, replacing
 * an unusable one with defaults. It then tracks the options and the setup-pending rank. Each save
 * rebuilds the record from the last committed image, so bytes past the checksum are carried over.
 */
#include "save/configuration.hpp"

#include "host/input_file.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vesk::portable::configuration {

namespace {

// Copies only the leading option bytes; the caller must first ensure the record is long enough, as
// usable does.
OptionBytes option_bytes(const Bytes& record) {
    OptionBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = record[i];
    return bytes;
}

// Usable: whole, summed right, a known rank (0xFF included) and a turbo switch of 0 or 1.
// Out-of-range lives, bombs and sound options are repaired on loading instead.
bool usable(const Bytes& image) {
    if (image.size() < record_size) return false;
    // Byte 9 holds the checksum of the option bytes: options {1,3,2,1,1,1} sum to 9, so byte 9
    // must be 9.
    if (image[9] != checksum(option_bytes(image))) return false;
    if (image[0] > 3 && image[0] != setup_pending_rank) return false;
    return image[5] <= 1;
}

std::string message(const char* what, const CommitNames& names, const char* rest) {
    return std::string(what) + " native " + names.subject + rest;
}

// A pending directory older than this belongs to no running commit (a commit takes milliseconds).
constexpr std::chrono::seconds kStalePending{60};

// Decimal digits as std::to_string writes them: no sign, no leading zero, at most `most` digits.
template <typename Char>
bool plain_decimal(std::basic_string_view<Char> text, std::size_t most) {
    // Rejects "", "007" and any non-digit, but accepts a lone "0". 19 digits covers any int64
    // count, and 2 covers tries 0..99.
    if (text.empty() || text.size() > most || (text.size() > 1 && text.front() == Char('0'))) return false;
    return std::all_of(text.begin(), text.end(), [](Char c) { return c >= Char('0') && c <= Char('9'); });
}

// prefix, the steady clock's count (a leading '-' when negative), "-", the try number 0..99.
template <typename Char>
bool pending_name(std::basic_string_view<Char> name, const char* prefix) {
    // Consumes the prefix one character at a time; a name shorter than the prefix fails on the
    // empty check.
    for (; *prefix != '\0'; ++prefix, name.remove_prefix(1)) {
        if (name.empty() || name.front() != Char(*prefix)) return false;
    }
    if (!name.empty() && name.front() == Char('-')) name.remove_prefix(1);
    // The first dash after the optional sign splits count from try number: prefix + "-123-7" and
    // prefix + "123-7" both match.
    const std::size_t dash = name.find(Char('-'));
    if (dash == std::basic_string_view<Char>::npos) return false;
    return plain_decimal(name.substr(0, dash), 19) && plain_decimal(name.substr(dash + 1), 2);
}

}  // namespace

std::uint8_t checksum(const OptionBytes& bytes) {
    // Sums in unsigned and keeps the low 8 bits: bytes 200 and 100 give 300, stored as 44.
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) sum += byte;
    return static_cast<std::uint8_t>(sum);
}

OptionBytes encode(const menu::Options& options) {
    return {options.rank, options.lives, options.bombs, options.bgm, options.se, options.turbo};
}

menu::Options decode(const OptionBytes& bytes) {
    // Only turbo is normalised to 0 or 1; the other bytes pass through unchecked.
    return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], static_cast<std::uint8_t>(bytes[5] != 0 ? 1 : 0)};
}

menu::Options load(const Bytes& record) {
    require(record.size() >= record_size, "incomplete VESK configuration record");
    menu::Options options{record[0], record[1], record[2], record[3], record[4], record[5]};
    // Rank and turbo are taken as stored; usable has already limited them for HostStore.
    if (options.lives == 0 || options.lives > 6) options.lives = 3;
    if (options.bombs > 2) options.bombs = 2;
    if (options.bgm > 2) options.bgm = 0;
    if (options.se > 2) options.se = 0;
    return options;
}

Bytes save(const Bytes& record, const OptionBytes& options, bool full) {
    Bytes result = record;
    // A short record is padded with zeros, and a longer one keeps its tail.
    if (result.size() < record_size) result.resize(record_size, 0);
    for (std::size_t i = 0; i < options.size(); ++i) result[i] = options[i];
    if (full) result[6] = result[7] = result[8] = 0;
    // The checksum covers only the option bytes, so zeroing bytes 6..8 on a full save does not
    // change it.
    result[9] = checksum(options);
    return result;
}

void remove_stale_pending(const std::filesystem::path& directory, const CommitNames& names) {
    namespace fs = std::filesystem;
    using Name = std::basic_string_view<fs::path::value_type>;
    std::vector<fs::path> stale;
    std::error_code error;
    // An iteration error ends the sweep quietly. Paths are collected first and removed afterwards,
    // so the directory is not changed while being walked.
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path::string_type name = entry->path().filename().native();
        if (!pending_name(Name(name), names.prefix)) continue;
        std::error_code ignored;
        // symlink_status keeps a link that carries a pending name from being followed and its
        // target removed.
        if (entry->symlink_status(ignored).type() != fs::file_type::directory) continue;
        const fs::file_time_type written = fs::last_write_time(entry->path(), ignored);
        // Entries whose write time cannot be read, or that are younger than 60 s, are kept in case
        // their commit is still running.
        if (ignored || fs::file_time_type::clock::now() - written < kStalePending) continue;
        stale.push_back(entry->path());
    }
    for (const fs::path& pending : stale) {
        std::error_code ignored;
        // The file goes first because fs::remove deletes only an empty directory.
        fs::remove(pending / names.file, ignored);
        fs::remove(pending, ignored);
    }
}

void commit_file(const save_commit::Api& api, const std::filesystem::path& target, const Bytes& bytes,
                 const CommitNames& names) {
    const std::filesystem::path parent = target.parent_path();
    api.create_directories(parent);

    const std::int64_t stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
    std::filesystem::path directory;
    // The stamp with the try number names a new directory. A failed create counts as taken, and
    // after 100 tries the commit gives up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = parent / (std::string(names.prefix) + std::to_string(stamp) + "-" +
                                         std::to_string(attempt));
        if (api.create_directory(candidate)) {
            directory = candidate;
            break;
        }
    }
    if (directory.empty()) throw std::runtime_error(message("cannot reserve", names, " temporary directory"));

    const std::filesystem::path temporary = directory / names.file;
    try {
        const save_commit::Handle file = api.create_file(temporary);
        if (file == nullptr) throw std::runtime_error(message("cannot create", names, " temporary file"));
        // The data must be on the disk before the move: a move that outlives the data it names
        // would leave an empty target after a power loss.
        if (!api.write(file, bytes.data(), bytes.size()) || !api.sync(file)) {
            api.close(file);
            throw std::runtime_error(message("cannot write", names, " temporary file"));
        }
        if (!api.close(file)) throw std::runtime_error(message("cannot close", names, " temporary file"));
        std::uint32_t code = api.move(temporary, target);
        // Syncing the parent after the move makes the rename itself durable; the first nonzero
        // code is the one reported.
        if (code == 0) code = api.sync_directory(parent);
        if (code != 0)
            throw std::runtime_error(message("cannot replace", names, " file (Win32 error ") + std::to_string(code) +
                                     ")");
        // The temporary file has moved out, so only the empty directory is left to remove.
        api.remove_directory(directory);
    } catch (...) {
        // Any failure discards the temporary file and its directory and rethrows. If only the
        // directory sync failed, the target has already been replaced.
        api.discard(temporary);
        api.discard(directory);
        throw;
    }
}

Bytes read_save_file(const std::filesystem::path& path, const char* cannot_read, const char* read_failed) {
    Bytes bytes;
    // Read whole, however long: a damaged file is the store's to judge (and to replace).
    switch (input_file::read(path, bytes, input_file::kWhole, input_file::Beyond::ignore)) {
    case input_file::Result::read:
    // A missing file is not an error here; the constructor's usable check decides whether defaults
    // replace it.
    case input_file::Result::missing: return bytes;
    case input_file::Result::refused: throw std::runtime_error(cannot_read);
    case input_file::Result::failed:
    case input_file::Result::too_large: break;
    }
    throw std::runtime_error(read_failed);
}

HostStore::HostStore(const std::filesystem::path& directory) : HostStore(directory, save_commit::system_api()) {}

HostStore::HostStore(const std::filesystem::path& directory, const save_commit::Api& api)
    : api_(api), path_(directory / "PAVO.CFG") {
    remove_stale_pending(directory, configuration_names);
    image_ = read_save_file(path_, "cannot read native configuration", "native configuration read failed");
    if (!usable(image_)) {
        // A damaged longer file is not carried over: the default record is exactly 10 bytes.
        Bytes fresh = configuration::save({}, {setup_pending_rank, 3, 2, 1, 1, 1}, true);
        commit(fresh);
        image_ = std::move(fresh);
    }
    menu::Options loaded = load(image_);
    // While setup is pending, the marker rank is shown to callers as rank 1.
    setup_pending_ = loaded.rank == setup_pending_rank;
    if (setup_pending_) loaded.rank = 1;
    loaded.turbo = loaded.turbo != 0 ? 1 : 0;
    options_ = loaded;
}

void HostStore::save(const menu::Options& options, bool full) {
    OptionBytes bytes = encode(options);
    // The file keeps the marker whatever rank the caller gives, until complete_setup clears the
    // pending flag.
    if (setup_pending_) bytes[0] = setup_pending_rank;
    Bytes record = configuration::save(image_, bytes, full);
    commit(record);
    // The image and options change only after commit returns, so a failed commit leaves the store
    // as it was.
    image_ = std::move(record);
    options_ = options;
}

void HostStore::complete_setup(std::uint8_t bgm, std::uint8_t se) {
    // Only memory changes here; the real rank, bgm and se reach the file with the next save.
    require(setup_pending_ && bgm <= 2 && se <= 2, "invalid native setup completion");
    options_.rank = 1;
    options_.bgm = bgm;
    options_.se = se;
    setup_pending_ = false;
}

void HostStore::commit(const Bytes& bytes) { commit_file(api_, path_, bytes, configuration_names); }

}  // namespace vesk::portable::configuration
