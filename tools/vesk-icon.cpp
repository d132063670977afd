// Writes the program's icon as a Windows .ico file:
//   vesk-icon OUT.ico
// One 32-bit image (straight alpha, with the 1-bit mask older readers use) for each size of
// icon::ico_sizes, stored one after another behind the directory in that order. The output is
// committed as host/resources/vesk-rodu64.ico; a test checks that this tool still writes it.

#include "host/icon.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace icon = vesk::portable::icon;

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// BITMAPINFOHEADER of twice the height (colour rows, then mask rows), BGRA rows bottom-up, then
// the mask: a set bit for each fully transparent pixel, rows bottom-up padded to 32 bits.
std::vector<std::uint8_t> image(int size) {
    const std::vector<std::uint32_t> argb = icon::pixels(size);
    const auto n = static_cast<std::uint32_t>(size);
    const std::uint32_t mask_row = (n + 31) / 32 * 4;
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, n);
    put32(out, 2 * n);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // BI_RGB
    put32(out, n * n * 4 + mask_row * n);
    for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution and palette: unused
    for (std::uint32_t y = n; y-- > 0;) {
        for (std::uint32_t x = 0; x < n; ++x) put32(out, argb[y * n + x]);
    }
    for (std::uint32_t y = n; y-- > 0;) {
        std::vector<std::uint8_t> row(mask_row, 0);
        for (std::uint32_t x = 0; x < n; ++x) {
            if ((argb[y * n + x] >> 24) == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<std::uint8_t> ico_file() {
    std::vector<std::vector<std::uint8_t>> images;
    for (const int size : icon::ico_sizes) images.push_back(image(size));
    std::vector<std::uint8_t> out;
    put16(out, 0);  // reserved
    put16(out, 1);  // icon
    put16(out, static_cast<std::uint32_t>(images.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = icon::ico_sizes[i];
        out.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));  // 0 stands for 256
        out.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));
        out.push_back(0);  // colours in a palette: none
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& bytes : images) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 2) {
            std::cerr << "usage: vesk-icon OUT.ico\n";
            return 2;
        }
        vesk::test::write_bytes(argv[1], ico_file());
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vesk-icon: " << e.what() << '\n';
        return 1;
    }
}
