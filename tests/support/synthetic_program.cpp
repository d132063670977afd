/*
 * Writes a fresh synthetic image and font bitmap into `dir`, creates an empty save directory
 * there, and runs `exe` with those single-quoted paths before the caller's arguments.
 */
#include "support/synthetic_program.hpp"

#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::test {

// Nothing is escaped, so `text` must hold no single quote.
std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

CommandResult run_on_synthetic_image(const std::string& exe, const std::filesystem::path& dir, const std::string& args) {
    write_bytes(dir / "game.hdi", synthetic_game().hdi());
    const FontBytes font = synthetic_font();
    write_bytes(dir / "font.bmp", std::vector<std::uint8_t>(font.begin(), font.end()));
    std::filesystem::create_directories(dir / "save");
    return run_command(shell_quoted(exe) + " --hdi " + shell_quoted((dir / "game.hdi").string()) + " --font-bmp " +
                       shell_quoted((dir / "font.bmp").string()) + " --mute --save-dir " +
                       shell_quoted((dir / "save").string()) + " --pmd-driver none " + args);
}

}  // namespace vesk::test
