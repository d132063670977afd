#pragma once
// Screenshots: a Frame stored as an uncompressed 24-bit bottom-up BMP file (54-byte header, rows
// padded to 4 bytes, pixels blue, green, red). The title mode writes its screenshots with it and
// every check mode its captures. The whole file is built in memory and written in one write.

#include "frontend/view_frame.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable {

// Writes `frame.pixels` to `path` (used unchanged, an existing file is replaced); `indices`,
// `palette` and `colors` are not used. Failures, all std::runtime_error through require_view:
//   "title screenshot is too large"   height x padded row above 0xFFFFFFC9 bytes; nothing created
//   "frame pixels do not match its size"  pixels not width x height; nothing created
//   "cannot open title screenshot"    the path cannot be opened for writing
//   "cannot write title screenshot"   the write, flush, close or final move failed; a file that
//                                     can be replaced whole is then left as it was (never partial)
void write_bmp(const std::filesystem::path& path, const Frame& frame);

// The same file in memory, for writers that check their own writes; the first two refusals above.
Bytes bmp_file(const Frame& frame);

}  // namespace vesk::portable
