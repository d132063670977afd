/*
 * Tests how the native save directory is chosen from environment variables under the Windows and
 * XDG rules, with one fixed error when no rule applies. They also cover how POSIX errno values
 * become Win32 error codes, and the system Api's file calls on a real temporary directory. An
 * Environment is a lookup function, so the tests pass a lambda over a map instead of changing the
 * process environment.
 */
#include "host/save_commit.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <stdexcept>
#include <string>

#include "support/expect_throw.hpp"
#include "support/temp_dir.hpp"

namespace vesk::portable::save_commit {
namespace {

// An environment of the given variables only.
Environment environment(std::map<std::string, std::string> variables) {
    // The map is captured by value so the returned Environment outlives the argument. An unset
    // name gives an empty path, just as a name set to "" does.
    return [variables](const char* name) {
        const auto found = variables.find(name);
        return found == variables.end() ? std::filesystem::path() : std::filesystem::path(found->second);
    };
}

const char* const kNoDirectory = "cannot determine native save directory; supply --save-dir";

TEST(SaveDirectory, WindowsRule) {
    const std::filesystem::path profile = "C:/Users/Player";
    EXPECT_EQ(windows_save_directory(environment({{"LOCALAPPDATA", "D:/Local"}, {"USERPROFILE", "C:/Users/Player"}})),
              std::filesystem::path("D:/Local") / "VESK");
    // An empty LOCALAPPDATA counts as unset, so the rule falls back to USERPROFILE/AppData/Local.
    EXPECT_EQ(windows_save_directory(environment({{"LOCALAPPDATA", ""}, {"USERPROFILE", "C:/Users/Player"}})),
              profile / "AppData" / "Local" / "VESK");
    EXPECT_EQ(windows_save_directory(environment({{"USERPROFILE", "C:/Users/Player"}})),
              profile / "AppData" / "Local" / "VESK");
    // With neither variable non-empty, the rule fails; the third case shows HOME is not consulted.
    for (const auto& variables : {std::map<std::string, std::string>{},
                                  std::map<std::string, std::string>{{"LOCALAPPDATA", ""}, {"USERPROFILE", ""}},
                                  std::map<std::string, std::string>{{"HOME", "/home/player"}}}) {
        vesk::test::expect_throw_message<std::runtime_error>([&] { windows_save_directory(environment(variables)); },
                                                             kNoDirectory);
    }
}

TEST(SaveDirectory, XdgRule) {
    struct Case {
        std::map<std::string, std::string> variables;
        const char* expected;  // null: the error
    };
    // A relative XDG_DATA_HOME is ignored and HOME is used instead; with no usable HOME the rule
    // fails. LOCALAPPDATA plays no part in this rule.
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/p"}}, "/data/VESK"},
        {{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/p"}}, "/home/p/.local/share/VESK"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}}, "/home/p/.local/share/VESK"},
        {{{"HOME", "/home/p"}}, "/home/p/.local/share/VESK"},
        {{{"XDG_DATA_HOME", "/data"}}, "/data/VESK"},
        {{{"XDG_DATA_HOME", "data"}}, nullptr},
        {{{"HOME", ""}}, nullptr},
        {{{"LOCALAPPDATA", "/local"}}, nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected != nullptr)
            EXPECT_EQ(xdg_save_directory(environment(c.variables)), std::filesystem::path(c.expected));
        else
            vesk::test::expect_throw_message<std::runtime_error>([&] { xdg_save_directory(environment(c.variables)); },
                                                                 kNoDirectory);
    }
}

TEST(SaveCommitErrors, PosixErrorsAsWin32Codes) {
    struct Case {
        int error;
        std::uint32_t code;
    };
    // EISDIR, EACCES and EPERM all become 5 (access denied). ENOENT becomes 2 and ENOTDIR becomes
    // 3, separating a missing file from a missing path component.
    const Case cases[] = {
        {EISDIR, 5},     {EACCES, 5},    {EPERM, 5},      {ENOENT, 2},      {ENOTDIR, 3},
        {EXDEV, 17},     {EROFS, 19},    {ENOSPC, 112},   {EDQUOT, 1295},   {EIO, 1117},
        {ENOTEMPTY, 145}, {EINVAL, 87},  {ENAMETOOLONG, 206}, {ELOOP, 1921}, {EOVERFLOW, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(win32_error(c.error), c.code) << c.error;
}

TEST(SaveCommitCalls, SystemCallsOnARealDirectory) {
    const Api api = system_api();
    const vesk::test::TempDir dir;
    const std::filesystem::path& base = dir.path();
    api.create_directories(base / "a");
    // True when the directory was made, false when it already exists.
    EXPECT_TRUE(api.create_directory(base / "a" / "t"));
    EXPECT_FALSE(api.create_directory(base / "a" / "t"));
    const Handle file = api.create_file(base / "a" / "t" / "f");
    ASSERT_NE(file, nullptr);
    const std::uint8_t bytes[3] = {1, 2, 3};
    EXPECT_TRUE(api.write(file, bytes, 3));
    EXPECT_TRUE(api.sync(file));
    EXPECT_TRUE(api.close(file));
    // move returns a Win32 code, 0 on success. Here it renames the file out of the subdirectory.
    EXPECT_EQ(api.move(base / "a" / "t" / "f", base / "a" / "target"), 0u);
    // Flushes the directory after the rename, so the new entry is synced.
    EXPECT_EQ(api.sync_directory(base / "a"), 0u);
    api.remove_directory(base / "a" / "t");
    EXPECT_EQ(std::filesystem::file_size(base / "a" / "target"), 3u);
    // A missing source gives 2, the code ENOENT maps to.
    EXPECT_EQ(api.move(base / "a" / "missing", base / "a" / "target"), 2u);
    EXPECT_EQ(api.sync_directory(base / "none"), 2u);
    EXPECT_EQ(api.create_file(base / "none" / "f"), nullptr);
    // discard on a path that does not exist must not throw.
    api.discard(base / "none");  // nothing there: no failure
}

}  // namespace
}  // namespace vesk::portable::save_commit
