// Font bitmap reader: any bytes either make a font or are refused with std::invalid_argument;
// every query on an accepted font stays inside its bytes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "main/dialog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace dialog = vesk::portable::dialog;
    vesk::portable::Bytes bytes(data, data + size);
    // Short inputs only ever test the header; give the reader a chance at real pixel data by
    // padding a plausible header's worth of input out to a whole bitmap.
    if (size >= 62 && size < 62 + dialog::font_pixel_bytes && (data[0] & 1)) bytes.resize(62 + dialog::font_pixel_bytes, 0xFF);
    try {
        const dialog::Font font(bytes);
        unsigned sink = 0;
        for (unsigned r = 0; r < 17; ++r) {
            sink += font.ank_row(static_cast<std::uint8_t>(r * 15), r);
            sink += font.row(0x8140, r) + font.row(0xEFFC, r) + font.row(0x9F7E, r);
            sink += font.jis_row(0x7E, 0x7E, r) + font.jis_row(0x21, 0x21, r);
            sink += font.pixel(0x889F, r, r) + font.ank_pixel(0xFF, r & 7, r);
        }
        if (size >= 2) sink += font.row(static_cast<std::uint16_t>(data[0] << 8 | data[1]), data[0] & 15);
        (void)sink;
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
