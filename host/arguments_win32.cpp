// The arguments on Windows: the wide command line split by CommandLineToArgvW (the rules the
// C runtime's own argv follows), each argument carried as WTF-8.

#include <windows.h>
#include <shellapi.h>

#include "host/arguments.hpp"

namespace vesk::portable::arguments {

namespace {

// wchar_t is UTF-16 on Windows: the units pass unchanged between the two string types.
std::u16string_view units(const wchar_t* text) {
    return {reinterpret_cast<const char16_t*>(text), std::char_traits<wchar_t>::length(text)};
}

}  // namespace

std::vector<std::string> read(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Only a failed allocation gets here: the C runtime's split of the same line still serves
    // every name inside the code page.
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    for (int i = 1; i < count; ++i) args.push_back(to_wtf8(units(wide[i])));
    ::LocalFree(wide);
    return args;
}

std::filesystem::path path_from(std::string_view text) {
    const std::u16string wide = from_wtf8(text);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::string text_from(const std::filesystem::path& path) { return to_wtf8(units(path.c_str())); }

std::filesystem::path program_path() {
    // GetModuleFileNameW fills the buffer to the brim when the name does not fit, so the buffer
    // grows until the name and its NUL fit (a long path holds up to 32,767 units).
    std::wstring buffer(1024, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 65536) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace vesk::portable::arguments
