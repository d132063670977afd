#pragma once
// The command line as the program sees it, and the text form its arguments travel in.
//
// The option parser works on text: each argument is one std::string. On the POSIX hosts that is
// the argv bytes unchanged. On Windows the arguments are read from the wide command line (the
// ANSI argv cannot hold a name outside the code page) and carried as WTF-8: UTF-8 in which an
// unpaired surrogate is encoded as its own three bytes, so every wide name, even an ill-formed
// one, comes back exactly. A path is made from such text only through `path_from`, never by
// constructing std::filesystem::path from the std::string (which on Windows goes through the
// locale's code page).
// One source file per platform: arguments_sdl.cpp (POSIX hosts), arguments_win32.cpp; the
// conversions are portable (arguments.cpp).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::portable::arguments {

// The arguments after the program name. On Windows argc and argv serve only when the wide
// command line cannot be split (no memory).
std::vector<std::string> read(int argc, char** argv);

// The path an argument names: on Windows from the UTF-16 form of the WTF-8 text, elsewhere from
// the bytes.
std::filesystem::path path_from(std::string_view text);

// The inverse of path_from: a path as the text an argument would carry (WTF-8 of the wide name on
// Windows, the bytes elsewhere), for messages and for the player's settings file.
std::string text_from(const std::filesystem::path& path);

// The running executable's own file (GetModuleFileNameW on Windows, /proc/self/exe elsewhere);
// empty when the system cannot tell.
std::filesystem::path program_path();

// One code point (up to U+10FFFF) appended as UTF-8; a surrogate gets its own three bytes.
void append_utf8(std::string& out, std::uint32_t code);

// UTF-16 to WTF-8: a surrogate pair becomes one four-byte sequence, an unpaired surrogate its own
// three-byte sequence.
std::string to_wtf8(std::u16string_view text);

// WTF-8 (and so UTF-8) to UTF-16, the inverse of to_wtf8. A byte that does not begin a well-formed
// sequence (a stray continuation byte, a truncated or overlong sequence, a code point above
// U+10FFFF, 0xC0, 0xC1, 0xF5 to 0xFF) becomes one U+FFFD and decoding goes on with the next byte.
// A surrogate pair written as two three-byte sequences (not WTF-8) decodes to the pair.
std::u16string from_wtf8(std::string_view text);

}  // namespace vesk::portable::arguments
