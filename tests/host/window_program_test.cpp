// The program's window as a player on Linux meets it without any display: one error line, status
// 1 and the save folder untouched, where SDL alone would run the game invisibly.

#include "support/synthetic_program.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt = vesk::test;

namespace {

// Unsets environment variables for its lifetime.
class Unset {
public:
    explicit Unset(std::vector<std::string> names) {
        for (std::string& name : names) {
            const char* value = std::getenv(name.c_str());
            saved_.emplace_back(std::move(name), value == nullptr ? std::nullopt : std::optional<std::string>(value));
            unsetenv(saved_.back().first.c_str());
        }
    }
    ~Unset() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
        }
    }
    Unset(const Unset&) = delete;
    Unset& operator=(const Unset&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

#ifdef VESK_EXE
TEST(WindowProgram, WithoutADisplayTheWindowFailsWithOneLineAndSavesNothing) {
    if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "a console display may serve KMSDRM here";
    vt::TempDir dir;
    const auto save = dir.path() / "save";
    std::filesystem::create_directories(save);
    const std::vector<std::uint8_t> record{1, 3, 2, 2, 1, 1, 9, 9, 9, 10};  // a full save would zero 9 9 9
    vt::write_bytes(save / "PAVO.CFG", record);
    vt::CommandResult r;
    {
        const Unset no_display({"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"});
        r = vt::run_on_synthetic_image(VESK_EXE, dir.path(), "--title");
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vesk-rodu64: cannot create Win32 title window\n");
    EXPECT_EQ(vt::read_bytes(save / "PAVO.CFG"), record);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(save)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"PAVO.CFG"});
}
#endif
