#pragma once
// Entry of the program and the three small helpers every reader of game data uses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace vesk::portable {

using Bytes = std::vector<std::uint8_t>;

// Throws std::runtime_error with the message when the condition fails.
void require(bool condition, const char* message);
void require(bool condition, const std::string& message);

// The whole file as bytes: "cannot open input file" (also for anything but a regular file, which
// is refused before it is read) or "empty input file" on failure.
Bytes read_file(const std::filesystem::path& path);
// The same for at most the first `most` bytes: the rest of a longer file is never read.
Bytes read_file(const std::filesystem::path& path, std::uint64_t most);

// Little-endian 16-bit value at offset: "short LE16 field" when two bytes are not there.
std::uint16_t le16(const Bytes& bytes, std::size_t offset);

struct PiImage;
struct MainAssets;
namespace player {
struct Places;
}

// The 35 option paths handed to the title-mode driver: the 22 screenshot paths in the order of
// the usage text, twelve check directories and the demo directory.
using TitlePaths = std::array<std::filesystem::path, 35>;

// What title mode hands over once the game data are loaded: OP1.PI, SFT1.CD2, SFT2.CD2, CAR.CD2,
// SLB1.PI, SL.CD2, the assets, the option paths and the --title flag.
using TitleEntry = std::function<void(const PiImage&, const Bytes&, const Bytes&, const Bytes&, const PiImage&,
                                      const Bytes&, const MainAssets&, const TitlePaths&, bool)>;

// The program: parses the arguments after the program name (as host/arguments.hpp reads them),
// runs, reports a failure as "vesk-rodu64: " + message. Returns the process exit status.
// One argument that does not start with "--" is the player's lone-path form
// (app/player_start.hpp); anything else is the explicit command line.
int run_main(const std::vector<std::string>& args);

// The same with the arguments after the program name, its two output streams and the title-mode
// driver given by the caller (the lone-path form looks in the system's places).
int run_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TitleEntry& title);

// The same with the places the lone-path form looks in (the explicit command line uses none).
int run_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TitleEntry& title,
             const player::Places& places);

// The GUI program (the Windows executable without a console): player::run_gui with the system's
// shell and places over run_main.
int run_gui_main(const std::vector<std::string>& args);

// A 24-bit bottom-up BMP file of the picture, each 4-bit palette level widened to 8 bits.
Bytes bmp_file(const PiImage& image);

// 32-bit FNV-1a of the bytes.
std::uint32_t fnv1a32(const Bytes& bytes);

// Writes the file through the checked writer (app/output_file.hpp): "cannot open output file" or
// "cannot write output file" when the bytes do not all reach it, and then no file of that name is
// made or changed.
void write_output_file(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace vesk::portable
