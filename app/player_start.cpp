/*
 * Serves the player's ways of starting the game: the options of the lone-path form, the font and
 * rhythm ROM looked for beside the image, the PLAYER.INI settings file, and the GUI wrapper around
 * a run. Settings are turned into text by encode_with and encode_settings and committed by
 * write_settings. They come back through read_settings and decode_settings, which refuse any file
 * not wholly in that form except for lines with unknown keys. run_gui collects the run's two
 * streams in memory and hands them to the shell's message box afterwards. Places supplies the
 * three folders that find_beside searches in order.
 */
#include "app/player_start.hpp"

#include "app/loading.hpp"
#include "host/arguments.hpp"
#include "host/input_file.hpp"
#include "save/configuration.hpp"
#include "sound/pmd_profile.hpp"

#include <cstdint>
#include <exception>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace vesk::portable::player {

namespace {

constexpr std::string_view kMagic = "vesk-rodu64 player settings";
constexpr std::string_view kVersion = "version=1";
// The same names go to remove_stale_pending and commit_file, so leftovers of an earlier write are
// found under them.
constexpr configuration::CommitNames settings_names{".player-pending-", "player", "player settings"};

bool regular_file(const std::filesystem::path& path) {
    // The error is dropped: a path that cannot be examined counts as no regular file.
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// An image named without a folder has an empty parent, shown as ".".
std::string shown(const std::filesystem::path& folder) {
    return folder.empty() ? std::string(".") : arguments::text_from(folder);
}

// At most ten digits after an optional minus, so the value fits 64 bits before the range test:
// "-2147483648" passes, "2147483648", "-", "+5" and "" fail.
std::optional<std::int32_t> parse_int(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Only exactly "0" or "1"; "00" or "true" fail.
std::optional<bool> parse_flag(std::string_view text) {
    if (text == "0") return false;
    if (text == "1") return true;
    return std::nullopt;
}

// "L,T,R,B" into the placement's rectangle.
bool parse_window(std::string_view text, host_window::Placement& placement) {
    // The first three fields end at a comma and the fourth takes the rest: "10,20,30,40" fills all
    // four, while "1,2,3,4,5" fails because "4,5" is no number.
    std::int32_t* const fields[4] = {&placement.left, &placement.top, &placement.right, &placement.bottom};
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return false;
        const std::optional<std::int32_t> value = parse_int(text.substr(0, comma));
        if (!value) return false;
        *fields[i] = *value;
        text.remove_prefix(i < 3 ? comma + 1 : comma);
    }
    return true;
}

std::string encode_with(const Settings& settings, const std::string& image) {
    const host_window::Placement& p = settings.placement;
    std::ostringstream text;
    // The first two lines must come back exactly as written, or decode_settings refuses the file.
    text << kMagic << '\n' << kVersion << '\n';
    text << "image=" << image << '\n';
    text << "window=" << p.left << ',' << p.top << ',' << p.right << ',' << p.bottom << '\n';
    text << "maximized=" << (p.maximized ? 1 : 0) << '\n';
    text << "fullscreen=" << (p.fullscreen ? 1 : 0) << '\n';
    return text.str();
}

}  // namespace

Places system_places() {
    Places places;
    places.program_folder = arguments::program_path().parent_path();
    try {
        // A throw leaves no save folder, so the settings file is neither read nor written.
        places.save_folder = save_commit::default_save_directory();
    } catch (const std::exception&) {
        places.save_folder.clear();
    }
    return places;
}

// rfind at position 0 tests only the prefix, so "-x" or "a--b" still counts as a path.
bool lone_path(const std::vector<std::string>& args) { return args.size() == 1 && args[0].rfind("--", 0) != 0; }

Options image_options(const std::string& image, const Places& places) {
    Options options;
    options.hdi = arguments::path_from(image);
    options.title = true;
    options.audio = true;
    options.save_dir = places.save_folder;
    return options;
}

std::optional<std::filesystem::path> find_beside(std::string_view name, const std::string& image,
                                                 const Places& places) {
    const std::filesystem::path file = arguments::path_from(name);
    // Searched in this order; an empty working_folder leaves a relative name, which the working
    // directory resolves.
    std::vector<std::filesystem::path> candidates{arguments::path_from(image).parent_path() / file};
    if (!places.program_folder.empty()) candidates.push_back(places.program_folder / file);
    candidates.push_back(places.working_folder / file);
    for (const auto& candidate : candidates) {
        if (regular_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::filesystem::path find_font(const std::string& image, const Places& places) {
    if (std::optional<std::filesystem::path> font = find_beside(default_font_path, image, places)) return *font;
    const std::filesystem::path image_folder = arguments::path_from(image).parent_path();
    // The message names only the folders that were searched.
    std::string message = std::string(default_font_path) + " not found in the image's folder (" + shown(image_folder) +
                          ")";
    if (!places.program_folder.empty()) message += ", the program's folder (" + shown(places.program_folder) + ")";
    throw std::runtime_error(message + " or the working directory");
}

std::optional<std::filesystem::path> find_rhythm_rom(const std::string& image, const Places& places) {
    std::optional<std::filesystem::path> rom = find_beside(rhythm_rom_name, image, places);
    if (!rom) return std::nullopt;
    Bytes bytes;
    // At most one byte beyond a ROM is read, and the rest is ignored, so a larger file shows up as
    // rhythm_rom_size + 1 bytes and is refused by the size test below without being read whole.
    if (input_file::read(*rom, bytes, pmd::rhythm_rom_size + 1, input_file::Beyond::ignore) != input_file::Result::read)
        throw std::runtime_error("cannot open input file: " + arguments::text_from(*rom));
    if (bytes.size() != pmd::rhythm_rom_size)
        throw std::runtime_error(arguments::text_from(*rom) + " is not the OPNA rhythm ROM (" +
                                 std::to_string(pmd::rhythm_rom_size) + " bytes)");
    return rom;
}

std::string encode_settings(const Settings& settings) {
    // The explicit length 3 keeps the NUL in the set; the bare literal would end at it.
    const bool fits_a_line = settings.image.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    std::string text = encode_with(settings, fits_a_line ? settings.image : std::string());
    // Without the image the remaining lines are short, so the second text is kept whatever its
    // size.
    if (text.size() > settings_most) text = encode_with(settings, std::string());
    return text;
}

std::optional<Settings> decode_settings(const Bytes& bytes) {
    // Since the last byte is '\n', every line found below ends in one and find never returns npos.
    if (bytes.size() > settings_most || bytes.empty() || bytes.back() != '\n') return std::nullopt;
    std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string_view> lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // One CR before the LF is dropped, so a file saved with CRLF endings still decodes.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        rest.remove_prefix(end + 1);
    }
    if (lines.size() < 2 || lines[0] != kMagic || lines[1] != kVersion) return std::nullopt;

    Settings settings;
    // One mark per known key (image, window, maximized, fullscreen); a second occurrence refuses
    // the whole file.
    bool seen[4] = {};
    for (std::size_t n = 2; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        const std::size_t equals = line.find('=');
        // A line without '=' or with an empty key refuses the file.
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        int index = -1;
        if (key == "image") {
            index = 0;
            // A path holds no NUL, and the remembered one is absolute, so never an option.
            if (value.find('\0') != std::string_view::npos) return std::nullopt;
            // An empty image is accepted, as encode_settings writes one when the path does not
            // fit.
            if (!value.empty() && !arguments::path_from(value).is_absolute()) return std::nullopt;
            settings.image = std::string(value);
        } else if (key == "window") {
            index = 1;
            if (!parse_window(value, settings.placement)) return std::nullopt;
        } else if (key == "maximized" || key == "fullscreen") {
            index = key == "maximized" ? 2 : 3;
            const std::optional<bool> flag = parse_flag(value);
            if (!flag) return std::nullopt;
            (index == 2 ? settings.placement.maximized : settings.placement.fullscreen) = *flag;
        } else {
            // Unknown keys are skipped before the duplicate test, so they may repeat.
            continue;  // a key of a later program of this version
        }
        if (seen[index]) return std::nullopt;
        seen[index] = true;
    }
    // A key that never appears keeps its default.
    return settings;
}

Settings read_settings(const std::filesystem::path& folder) {
    // An empty folder gives the defaults without touching the disk.
    if (folder.empty()) return {};
    Bytes bytes;
    try {
        // With Beyond::refuse, a file longer than settings_most does not come back as read, so it
        // yields the defaults.
        if (input_file::read(folder / settings_name, bytes, settings_most, input_file::Beyond::refuse) !=
            input_file::Result::read)
            return {};
        return decode_settings(bytes).value_or(Settings{});
    } catch (const std::exception&) {
        return {};
    }
}

void write_settings(const save_commit::Api& api, const std::filesystem::path& folder, const Settings& settings) {
    const std::string text = encode_settings(settings);
    // Pending leftovers of an earlier interrupted write are removed before the new commit.
    configuration::remove_stale_pending(folder, settings_names);
    configuration::commit_file(api, folder / settings_name, Bytes(text.begin(), text.end()), settings_names);
}

bool remember(const std::filesystem::path& folder, const Settings& settings) {
    // No save folder: nothing is written and the start goes on.
    if (folder.empty()) return false;
    try {
        write_settings(save_commit::system_api(), folder, settings);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string remembered_image(const std::string& image) {
    std::error_code error;
    // The error_code form keeps a failure from throwing; the argument text is then remembered as
    // given.
    const std::filesystem::path absolute = std::filesystem::absolute(arguments::path_from(image), error);
    return error ? image : arguments::text_from(absolute);
}

int run_gui(const std::vector<std::string>& args, const player_shell::Api& shell, const Places& places,
            const Run& run) {
    // Both streams are held until the run ends, then shown as at most two messages.
    std::ostringstream out, err;
    int status = 0;
    try {
        std::vector<std::string> chosen = args;
        if (chosen.empty()) {
            std::string image = read_settings(places.save_folder).image;
            // A remembered image that is no longer a regular file falls back to the Open dialog.
            if (image.empty() || !regular_file(arguments::path_from(image))) image = shell.open_image();
            // Cancel returns before anything is shown, since both streams are still empty.
            if (image.empty()) return 0;
            chosen.push_back(image);
        }
        status = run(chosen, out, err);
    } catch (const std::exception& e) {
        // An escaping exception is reported the way the console program prints its error, with
        // status 1.
        err << "vesk-rodu64: " << e.what() << '\n';
        status = 1;
    }
    if (!out.str().empty()) shell.show_message(out.str(), false);
    // Standard error is shown as a failure only when the status is not 0, so warnings of a
    // successful run appear as information.
    if (!err.str().empty()) shell.show_message(err.str(), status != 0);
    return status;
}

}  // namespace vesk::portable::player
