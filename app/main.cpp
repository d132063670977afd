#include "app/main.hpp"

#include "app/assets.hpp"
#include "app/bmp.hpp"
#include "app/fat12.hpp"
#include "app/help.hpp"
#include "app/loading.hpp"
#include "app/options.hpp"
#include "app/output_file.hpp"
#include "app/par_archive.hpp"
#include "app/player_start.hpp"
#include "data/pi_image.hpp"
#include "diagnostics/run_title.hpp"
#include "frontend/view_window.hpp"
#include "host/arguments.hpp"
#include "host/player_shell.hpp"
#include "host/input_file.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vesk::portable {

void require(bool condition, const char* message) {
    if (!condition) throw std::runtime_error(message);
}

void require(bool condition, const std::string& message) {
    if (!condition) throw std::runtime_error(message);
}

Bytes read_file(const std::filesystem::path& path) { return read_file(path, input_file::kWhole); }

Bytes read_file(const std::filesystem::path& path, std::uint64_t most) {
    Bytes bytes;
    require(input_file::read(path, bytes, most, input_file::Beyond::ignore) == input_file::Result::read,
            "cannot open input file");
    require(!bytes.empty(), "empty input file");
    return bytes;
}

std::uint16_t le16(const Bytes& bytes, std::size_t offset) {
    require(offset <= bytes.size() && bytes.size() - offset >= 2, "short LE16 field");
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

namespace {

// The game source, held for the whole run. The volume refers to the image, so neither moves.
struct GameSource {
    Bytes image;
    std::unique_ptr<Fat12> volume;
    Bytes op_archive;

    explicit GameSource(const Options& options) {
        if (!options.hdi.empty()) {
            image = read_file(options.hdi, kHdiVolumeEnd);
            open_volume();
        } else {
            op_archive = read_file(options.archive, kLargestVolumeFile);
        }
    }
    // An image already read (at most kHdiVolumeEnd bytes of it).
    explicit GameSource(Bytes hdi_image) : image(std::move(hdi_image)) {
        require(!image.empty(), "empty input file");
        open_volume();
    }
    GameSource(const GameSource&) = delete;
    GameSource& operator=(const GameSource&) = delete;

private:
    void open_volume() {
        volume = std::make_unique<Fat12>(image);
        op_archive = volume->game_file("ZEPHRAEDDAT");
    }
};

void extract_picture(const Options& options, const GameSource& source, std::ostream& out) {
    const PiImage image = decode_pi(archive_member(source.op_archive, options.member));
    if (!options.output.empty()) write_output_file(options.output, bmp_file(image));
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08X", static_cast<unsigned>(fnv1a32(image.pixels)));
    out << options.member << ' ' << image.width << 'x' << image.height << " FNV32=" << hash << '\n';
    out.flush();
}

// `prepare` gets the assets last, once everything is read and checked and the window is about to
// open.
void run_title_mode(const Options& options, const GameSource& source, const TitleEntry& title,
                    const std::function<void(MainAssets&)>& prepare = {}) {
    MainAssets assets;
    load_game_data(assets, options, source.op_archive, source.volume.get());
    // Every canvas scene refuses an empty font, so a window would fail only at the
    // ending; refuse it before the window opens. Archive runs never load a font.
    if (options.title && !options.diagnostic && source.volume) require_title_font(assets);
    if (options.needs_main_data()) {
        require(!assets.pavo_bft.empty(), "MAIN screenshots require a complete VESK HDI");
    }

    const Bytes& op = source.op_archive;
    const PiImage op1 = decode_pi(archive_member(op, "OP1.PI"));
    const Bytes sl = archive_member(op, "SL.CD2");
    const PiImage slb1 = decode_pi(archive_member(op, "SLB1.PI"));
    const Bytes car = archive_member(op, "CAR.CD2");
    const Bytes sft2 = archive_member(op, "SFT2.CD2");
    const Bytes sft1 = archive_member(op, "SFT1.CD2");

    if (prepare) prepare(assets);
    title(op1, sft1, sft2, car, slb1, sl, assets, title_paths(options), options.title);
}

void call_run_title(const PiImage& op1, const Bytes& sft1, const Bytes& sft2, const Bytes& car, const PiImage& slb1,
                    const Bytes& sl, const MainAssets& assets, const TitlePaths& paths, bool interactive) {
    // A plain --title (no check, fixture or screenshot) opens the window on the logo-and-title
    // scene; after fixtures it opens on the title menu they left.
    const bool plain =
        std::all_of(paths.begin(), paths.end(), [](const std::filesystem::path& p) { return p.empty(); });
    const ShowWindow window = [plain](const TitleInputs& in, const MainAssets& run_assets) {
        MainAssets window_assets = run_assets;
        window_assets.startup = plain;
        show_window(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, window_assets);
    };
    run_title(op1, sft1, sft2, car, slb1, sl, assets, paths, interactive, built_title_modes(), window);
}

// The game source of the lone-path form, whose failures name the image as the player gave it. A
// file that cannot be read (missing, a folder, refused) keeps the reader's words: "cannot open
// input file: PATH". A file that was read but is not the game's image is told so, with the
// reader's message after it: an empty file, one too short for the game's FAT12 volume or of
// another geometry, a volume whose FATs or chains do not hold, one without the game's folder or
// its OP archive; that is, every failure of reading the volume and finding the game in it. What
// the game's files hold once found (a picture that does not decode) is a damaged game, told later
// by its own reader, and a failure that is no reader's (no memory) passes as it is.
std::unique_ptr<GameSource> open_image(const Options& options, const std::string& image) {
    Bytes bytes;
    if (input_file::read(options.hdi, bytes, kHdiVolumeEnd, input_file::Beyond::ignore) != input_file::Result::read)
        throw std::runtime_error("cannot open input file: " + image);
    try {
        return std::make_unique<GameSource>(std::move(bytes));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(image + " is not a PC-98 hard-disk image (.hdi): " + e.what());
    }
}

// The lone-path form. The image is read before the font and the rhythm ROM are looked for, so
// that a wrong argument is told as such; with the ROM the sound board is the OPNA's, as
// `--pmd-driver pmd86 --opna-rom ROM` chooses it, else the default OPN. The settings are read and
// the image remembered only once the window is about to open, and the window's placement is kept
// as it closes.
void play_image(const std::string& image, const player::Places& places, const TitleEntry& title) {
    Options options = player::image_options(image, places);
    check_options(options);
    const std::unique_ptr<GameSource> source = open_image(options, image);
    options.font_bmp = player::find_font(image, places);
    if (const std::optional<std::filesystem::path> rom = player::find_rhythm_rom(image, places)) {
        options.pmd_driver = "pmd86";
        options.opna_rom = *rom;
    }
    check_driver(options);
    run_title_mode(options, *source, title, [&](MainAssets& assets) {
        player::Settings settings = player::read_settings(places.save_folder);
        settings.image = player::remembered_image(image);
        assets.presentation.placement = settings.placement;
        if (places.save_folder.empty()) return;
        player::remember(places.save_folder, settings);
        assets.presentation.closed = [folder = places.save_folder, settings](const host_window::Placement& left) {
            player::Settings kept = settings;
            kept.placement = left;
            player::remember(folder, kept);
        };
    });
}

}  // namespace

Bytes bmp_file(const PiImage& image) {
    require(image.pixels.size() >= (std::uint64_t{image.width} * image.height + 1) / 2, "BMP size overflow");
    Bytes bmp = bmp::blank_file(image.width, image.height, "BMP size overflow");

    auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>((v & 0xF0) + (v >> 4)); };
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = bmp::row(bmp, image.width, image.height, y);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint64_t index = std::uint64_t{y} * image.width + x;
            const std::uint8_t unit = image.pixels[index / 2];
            const unsigned colour = (x % 2 == 0) ? unit >> 4 : unit & 15;
            row[3 * x] = widen(image.palette[3 * colour + 2]);
            row[3 * x + 1] = widen(image.palette[3 * colour + 1]);
            row[3 * x + 2] = widen(image.palette[3 * colour]);
        }
    }
    return bmp;
}

std::uint32_t fnv1a32(const Bytes& bytes) {
    std::uint32_t hash = 0x811C9DC5u;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x01000193u;
    }
    return hash;
}

void write_output_file(const std::filesystem::path& path, const Bytes& bytes) {
    write_check_file(path, bytes, "cannot open output file", "cannot write output file");
}

int run_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TitleEntry& title) {
    if (player::lone_path(args)) return run_main(args, out, err, title, player::system_places());
    return run_main(args, out, err, title, player::Places{});
}

int run_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TitleEntry& title,
             const player::Places& places) {
    try {
        if (const help::Request request = help::requested(args); request != help::Request::none) {
            out << (request == help::Request::help ? help::text() : help::version_line());
            out.flush();
            return 0;
        }
        if (player::lone_path(args)) {
            play_image(args[0], places, title);
            return 0;
        }
        const Options options = parse_options(args);
        check_options(options);
        const GameSource source(options);
        check_driver(options);
        if (options.title_mode()) {
            run_title_mode(options, source, title);
        } else {
            extract_picture(options, source, out);
        }
        return 0;
    } catch (const std::exception& e) {
        err << "vesk-rodu64: " << e.what() << '\n';
        err.flush();
        return 1;
    }
}

int run_main(const std::vector<std::string>& args) {
    return run_main(args, std::cout, std::cerr, call_run_title);
}

int run_gui_main(const std::vector<std::string>& args) {
    const player::Places places = player::system_places();
    return player::run_gui(args, player_shell::system_api(), places,
                           [&places](const std::vector<std::string>& chosen, std::ostream& out, std::ostream& err) {
                               return run_main(chosen, out, err, call_run_title, places);
                           });
}

}  // namespace vesk::portable
