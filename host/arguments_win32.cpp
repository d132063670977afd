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

}  // namespace vesk::portable::arguments
