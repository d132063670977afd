/*
 * Builds font and gaiji images for tests as byte vectors. FontBuilder keeps a 2048x2048 one-bit
 * BMP: single-byte glyphs sit in the top 16 image rows at byte column `code`, and each kanji fills
 * a 16x16 cell placed by its JIS row and cell. The generators give each code a distinct
 * box-and-bars shape. unifont_font starts from the generated font and overwrites cells with GNU
 * Unifont glyphs, using iconv to map PC-98 codes to Unicode. GaijiBuilder writes a 32-byte header,
 * an extension gap and 256 glyphs of 32 bytes each, which generated_gaiji fills by number range.
 * The builders chain, and build() returns a copy of the bytes.
 */
#include "support/font_builder.hpp"

#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::test {

namespace {

constexpr std::size_t header_bytes = 62;
constexpr std::size_t stride = 256;
// 256 bytes per row is 2048 one-bit pixels, and 2048 rows give 524288 pixel bytes.
constexpr std::size_t pixel_bytes = stride * 2048;

// put32 and put16 store values little-endian, as the BMP and gaiji headers expect.
void put32(FontBytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put16(FontBytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

// The pixel area starts as 0xFF, meaning every bit is colour 1 (white, background). Only the
// header bytes are zeroed and then written.
FontBuilder::FontBuilder() : bmp_(header_bytes + pixel_bytes, 0xFF) {
    std::fill(bmp_.begin(), bmp_.begin() + header_bytes, 0);
    bmp_[0] = 'B';
    bmp_[1] = 'M';
    // This is the file size, 62 + 524288 = 524350 bytes.
    put32(bmp_, 2, static_cast<std::uint32_t>(bmp_.size()));
    put32(bmp_, 10, header_bytes);
    // These are standard BITMAPINFOHEADER fields in order: header size, width, height (positive,
    // so rows are stored bottom-up), planes, bits per pixel, no compression, image size,
    // resolution, and colours used and important.
    put32(bmp_, 14, 40);
    put32(bmp_, 18, 2048);
    put32(bmp_, 22, 2048);
    put16(bmp_, 26, 1);
    put16(bmp_, 28, 1);
    put32(bmp_, 30, 0);
    put32(bmp_, 34, pixel_bytes);
    put32(bmp_, 38, 2835);
    put32(bmp_, 42, 2835);
    put32(bmp_, 46, 2);
    put32(bmp_, 50, 2);
    // Colour 0 black, colour 1 white: a clear bit is ink.
    put32(bmp_, 54, 0x00000000);
    put32(bmp_, 58, 0x00FFFFFF);
}

// Glyph cells start on byte boundaries, so whole bytes are written (a set bit of ink is a clear
// bit in the bitmap).
FontBuilder& FontBuilder::ank(std::uint8_t code, const std::array<std::uint8_t, 16>& rows) {
    for (std::uint32_t r = 0; r < 16; ++r)
        bmp_[header_bytes + (2047 - r) * stride + code] = static_cast<std::uint8_t>(~rows[r]);
    return *this;
}

FontBuilder& FontBuilder::kanji(std::uint8_t j1, std::uint8_t j2, const std::array<std::uint16_t, 16>& rows) {
    // The range check runs before anything is written, so a bad code leaves the bitmap unchanged.
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) throw std::invalid_argument("kanji outside JIS rows");
    for (std::uint32_t r = 0; r < 16; ++r) {
        // For example, kanji(0x21, 0x21) row 0 lands in image row 528, which is stored row 1519,
        // at byte column 2 (offset 62 + 1519 * 256 + 2). The high byte of each row goes left.
        const std::size_t at = header_bytes + (2047 - (16u * j2 + r)) * stride + 2u * (j1 - 0x20u);
        bmp_[at] = static_cast<std::uint8_t>(~(rows[r] >> 8));
        bmp_[at + 1] = static_cast<std::uint8_t>(~rows[r]);
    }
    return *this;
}

FontBuilder& FontBuilder::sjis(std::uint16_t code, const std::array<std::uint16_t, 16>& rows) {
    const unsigned s1 = code >> 8;
    const unsigned s2 = code & 0xFF;
    // This converts Shift-JIS to JIS. Example: 0x889F has s1 = 0x88, so j1 = 2 * 0x18 - 1 = 0x2F;
    // s2 = 0x9F bumps j1 to 0x30 and gives j2 = 0x9F - 0x7E = 0x21, which is JIS 0x3021.
    unsigned j1 = s1 <= 0x9F ? 2 * (s1 - 0x70) - 1 : 2 * (s1 - 0xB0) - 1;
    if (s2 >= 0x9F) ++j1;
    const unsigned j2 = s2 < 0x7F ? s2 - 0x1F : (s2 <= 0x9E ? s2 - 0x20 : s2 - 0x7E);
    return kanji(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2), rows);
}

std::array<std::uint8_t, 16> generated_ank(std::uint8_t code) {
    std::array<std::uint8_t, 16> rows{};
    // The space stays all zero, which ank stores as pure background.
    if (code == 0x20) return rows;
    // Rows 1 and 14 are the box's top and bottom (columns 1..6), and 0x42 draws its side columns 1
    // and 6.
    rows[1] = rows[14] = 0x7E;
    for (int r = 2; r <= 13; ++r) rows[r] = 0x42;
    for (int i = 0; i < 8; ++i)
        if ((code >> i) & 1) rows[3 + i] |= 0x18;
    return rows;
}

std::array<std::uint16_t, 16> generated_kanji(std::uint8_t j1, std::uint8_t j2) {
    std::array<std::uint16_t, 16> rows{};
    rows[1] = rows[14] = 0x7FFE;
    for (int r = 2; r <= 13; ++r) rows[r] = 0x4002;
    // Only seven bits are drawn, since j1 and j2 are at most 0x7E. j1's bits make the left column
    // of bars and j2's the right.
    for (int i = 0; i < 7; ++i) {
        if ((j1 >> i) & 1) rows[3 + i] |= 0x1E00;
        if ((j2 >> i) & 1) rows[3 + i] |= 0x0078;
    }
    return rows;
}

FontBuilder& FontBuilder::fill_generated() {
    // All 256 single-byte codes, 0x20 included, are written, so even a space drawn earlier is
    // reset to blank. The kanji loops cover 94 x 94 cells.
    for (unsigned c = 0; c < 256; ++c) ank(static_cast<std::uint8_t>(c), generated_ank(static_cast<std::uint8_t>(c)));
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1)
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2)
            kanji(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2),
                  generated_kanji(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2)));
    return *this;
}

FontBytes FontBuilder::build() const { return bmp_; }

FontBytes synthetic_font() {
    // Built once: the generated font is the same for every caller.
    static const FontBytes font = FontBuilder().fill_generated().build();
    return font;
}

namespace {

// One character's bytes in `charset` converted to Unicode by iconv: 0 when the bytes are no
// character there or more than one.
class ToUnicode {
public:
    // iconv_open reports failure as (iconv_t)-1, and an unsupported charset throws here so that no
    // conversion runs with a bad descriptor.
    explicit ToUnicode(const char* charset) : cd_(iconv_open("UTF-32LE", charset)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv lacks ") + charset);
    }
    // Copying is deleted so that each descriptor is closed exactly once.
    ~ToUnicode() { iconv_close(cd_); }
    ToUnicode(const ToUnicode&) = delete;
    ToUnicode& operator=(const ToUnicode&) = delete;

    std::uint32_t operator()(std::string bytes) {
        // Resetting the conversion state first keeps one call's leftover shift state from
        // affecting the next.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char out[8];
        char* in_at = bytes.data();
        char* out_at = out;
        std::size_t in_left = bytes.size();
        // The 8-byte buffer has room for two code points, so a sequence that yields two still
        // converts, and the out + 4 test rejects it.
        std::size_t out_left = sizeof out;
        if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
            out_at != out + 4)
            return 0;
        std::uint32_t c = 0;
        // The UTF-32LE bytes are assembled from the high byte down. For example, output bytes A5
        // 00 00 00 give 0xA5.
        for (int i = 3; i >= 0; --i) c = (c << 8) | static_cast<std::uint8_t>(out[i]);
        return c;
    }

private:
    iconv_t cd_;
};

struct HexGlyph {
    bool wide = false;
    std::array<std::uint16_t, 16> rows{};  // half-width glyphs in the low 8 bits
};

std::map<std::uint32_t, HexGlyph> read_hex(std::istream& hex) {
    std::map<std::uint32_t, HexGlyph> glyphs;
    std::string line;
    for (std::size_t number = 1; std::getline(hex, line); ++number) {
        // The carriage return is stripped so that files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const auto malformed = [&] { return std::runtime_error("malformed Unifont hex line " + std::to_string(number)); };
        const std::size_t colon = line.find(':');
        // The code before the colon must be one to six hex digits.
        if (colon == std::string::npos || colon == 0 || colon > 6) throw malformed();
        const auto digits = [&](std::size_t from, std::size_t count) {
            std::uint32_t v = 0;
            for (std::size_t i = from; i < from + count; ++i) {
                const char c = line[i];
                // Both upper-case and lower-case hex digits are accepted, and any other character
                // throws with the 1-based line number.
                const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (d < 0) throw malformed();
                v = v * 16 + static_cast<std::uint32_t>(d);
            }
            return v;
        };
        const std::uint32_t code = digits(0, colon);
        const std::size_t length = line.size() - colon - 1;
        // 32 digits are 16 rows of two digits (8 pixels wide), and 64 digits are 16 rows of four
        // digits (16 pixels wide).
        if (length != 32 && length != 64) continue;  // glyphs of other sizes have no place here
        HexGlyph g;
        g.wide = length == 64;
        const std::size_t per_row = g.wide ? 4 : 2;
        for (std::size_t r = 0; r < 16; ++r) g.rows[r] = static_cast<std::uint16_t>(digits(colon + 1 + r * per_row, per_row));
        // If a code appears twice, the later line replaces the earlier glyph.
        glyphs[code] = g;
    }
    return glyphs;
}

}  // namespace

FontBytes unifont_font(std::istream& hex) {
    const std::map<std::uint32_t, HexGlyph> glyphs = read_hex(hex);
    FontBuilder font;
    font.fill_generated();
    // The PC-98's single-byte set is JIS X 0201: ASCII with the yen sign and the overline, and
    // half-width katakana.
    ToUnicode ank("SHIFT_JIS");
    for (unsigned c = 0x20; c <= 0xDF; ++c) {
        // Codes 0x7F..0xA0 are skipped, leaving 0x20..0x7E and 0xA1..0xDF.
        if (c >= 0x7F && c <= 0xA0) continue;
        const std::uint32_t u = ank(std::string(1, static_cast<char>(c)));
        const auto it = glyphs.find(u);
        // A code is skipped when it has no Unicode character, has no glyph, or has a wide glyph
        // that would not fit 8 columns.
        if (u == 0 || it == glyphs.end() || it->second.wide) continue;
        std::array<std::uint8_t, 16> rows{};
        // Half-width rows keep only their low 8 bits.
        for (std::size_t r = 0; r < 16; ++r) rows[r] = static_cast<std::uint8_t>(it->second.rows[r]);
        font.ank(static_cast<std::uint8_t>(c), rows);
    }
    ToUnicode kanji("CP932");
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1)
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            // This converts JIS to Shift-JIS, the inverse of sjis(). Example: (0x30, 0x21) gives
            // s1 = 0x31 / 2 + 0x70 = 0x88, and because j1 is even, s2 = 0x21 + 0x7E = 0x9F, so
            // 0x889F.
            const unsigned s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
            const unsigned s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
            const std::uint32_t u = kanji({static_cast<char>(s1), static_cast<char>(s2)});
            const auto it = glyphs.find(u);
            if (u == 0 || it == glyphs.end()) continue;
            std::array<std::uint16_t, 16> rows = it->second.rows;
            if (!it->second.wide)
                for (std::uint16_t& row : rows) row = static_cast<std::uint16_t>(row << 4);
            font.kanji(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2), rows);
        }
    return font.build();
}

ReadableFont readable_font() {
    // The first file that opens wins, so the Japanese variant is preferred. A malformed file
    // throws from unifont_font rather than falling back.
    for (const char* path : {"/usr/share/unifont/unifont_jp.hex", "/usr/share/unifont/unifont.hex"}) {
        std::ifstream hex(path);
        if (hex) return {unifont_font(hex), path};
    }
    return {synthetic_font(), {}};
}

GaijiBuilder::GaijiBuilder(std::uint16_t extension_size)
    : bank_(32 + extension_size + 256 * 32, 0), extension_(extension_size) {
    bank_[0] = 'B';
    bank_[1] = 'F';
    bank_[2] = 'N';
    bank_[3] = 'T';
    bank_[4] = 0x1A;
    bank_[5] = 0x03;
    put16(bank_, 8, 8);     // cel width
    put16(bank_, 10, 8);    // cel height: 8x8 four-bit cels are 32 bytes, one glyph each
    put16(bank_, 12, 0);    // first cel
    put16(bank_, 14, 255);  // last cel
    // The extension size recorded here tells where the glyphs start.
    put16(bank_, 28, extension_size);
}

GaijiBuilder& GaijiBuilder::glyph(std::uint8_t number, const std::array<std::uint16_t, 16>& rows) {
    // For example, with no extension, glyph 0xA0 starts at 32 + 32 * 0xA0 = 5152. Each row is
    // stored high byte first.
    const std::size_t at = 32 + extension_ + 32 * static_cast<std::size_t>(number);
    for (std::size_t r = 0; r < 16; ++r) {
        bank_[at + 2 * r] = static_cast<std::uint8_t>(rows[r] >> 8);
        bank_[at + 2 * r + 1] = static_cast<std::uint8_t>(rows[r]);
    }
    return *this;
}

std::array<std::uint8_t, 7> small_letter(char c) {
    // The table is built once. Each row's bit 4 is the leftmost of its five columns.
    static const std::map<char, std::array<std::uint8_t, 7>> letters = {
        {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
        {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
        {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
        {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
        {'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
        {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
        {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
        {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
        {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
        {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
        {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
        {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
        {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
        {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
        {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
        {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
        {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
        {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
        {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}},
        {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}}, {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
        {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    };
    const auto it = letters.find(c);
    // An unlisted character gives seven zero rows, which draw as blank.
    return it == letters.end() ? std::array<std::uint8_t, 7>{} : it->second;
}

namespace {

using GaijiRows = std::array<std::uint16_t, 16>;

// One letter at twice its size (10x14) in the middle of the gaiji.
GaijiRows large_gaiji(char c) {
    GaijiRows rows{};
    const auto letter = small_letter(c);
    for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 5; ++k)
            if ((letter[r] >> (4 - k)) & 1) {
                // Each letter pixel becomes a two-pixel column: k = 0 gives 0x1800 (columns 3 and
                // 4) and k = 4 gives 0x0018 (columns 11 and 12). Rows 1 + 2r and 2 + 2r double it
                // vertically.
                const auto bits = static_cast<std::uint16_t>(0xC000 >> (3 + 2 * k));
                rows[1 + 2 * r] |= bits;
                rows[2 + 2 * r] |= bits;
            }
    return rows;
}

// Two letters of 5x14 on an 8-pixel pitch, so that a row of such gaiji reads as one line of text.
GaijiRows pair_gaiji(char left, char right) {
    GaijiRows rows{};
    const char pair[2] = {left, right};
    for (int slot = 0; slot < 2; ++slot) {
        const auto letter = small_letter(pair[slot]);
        for (int r = 0; r < 7; ++r) {
            // Shifting by 10 puts the left letter's five columns at columns 1..5, and shifting by
            // 2 puts the right letter's at 9..13, eight columns apart.
            const auto bits = static_cast<std::uint16_t>(letter[r] << (10 - 8 * slot));
            rows[1 + 2 * r] |= bits;
            rows[2 + 2 * r] |= bits;
        }
    }
    return rows;
}

GaijiRows framed(GaijiRows rows) {
    // The frame adds top and bottom rows over columns 1..14 and side columns 1 and 14 to the rows
    // 1..14 in between.
    rows[0] |= 0x7FFE;
    rows[15] |= 0x7FFE;
    for (int r = 1; r < 15; ++r) rows[r] |= 0x4002;
    return rows;
}

// Labels written as gaiji strings: the first gaiji and the text, two letters a gaiji.
struct Label {
    std::uint8_t first;
    const char* text;
};
// Each label covers text.size() / 2 gaiji from `first`; for example, " NEW HIGH SCORE " has 16
// characters and so fills 0x40..0x47. Repeated texts give identical gaiji at both places.
constexpr Label labels[] = {
    {0x40, " NEW HIGH SCORE "}, {0x48, "  EXTEND  "}, {0x50, "   FULL POWER   "}, {0x58, " BONUS  "},
    {0xD6, "HISCORE "},         {0xDA, "BOMB"},       {0xDC, "LIFE"},             {0xDE, "POW "},
    {0xE0, "BOMB"},             {0xE2, "LIFE"},       {0xE4, "POW "},             {0xEA, "ENEMY "},
    {0xCD, "SP"},               {0xD5, "OK"},
};

// Signs of the name entry and the ranking, in large type.
constexpr std::pair<std::uint8_t, char> signs[] = {{0xC4, '.'}, {0xC5, '-'}, {0x06, '!'}, {0x07, '?'}, {0x08, '&'},
                                                   {0x0C, '+'}, {0x0F, '*'}, {0xCE, '<'}, {0xCF, '>'}};

constexpr GaijiRows note_icon = {0x0000, 0x0180, 0x01E0, 0x01B0, 0x0198, 0x0188, 0x0180, 0x0180,
                                 0x0180, 0x0180, 0x0F80, 0x1F80, 0x1F80, 0x0F00, 0x0000, 0x0000};
constexpr GaijiRows bomb_icon = {0x0000, 0x0018, 0x0024, 0x0040, 0x07C0, 0x1FF0, 0x3FF8, 0x3FF8,
                                 0x7FFC, 0x7FFC, 0x7FFC, 0x3FF8, 0x3FF8, 0x1FF0, 0x07C0, 0x0000};
constexpr GaijiRows life_icon = {0x0000, 0x0000, 0x1C38, 0x3E7C, 0x7FFE, 0x7FFE, 0x7FFE, 0x3FFC,
                                 0x1FF8, 0x0FF0, 0x07E0, 0x03C0, 0x0180, 0x0000, 0x0000, 0x0000};

}  // namespace

std::array<std::uint16_t, 16> generated_gaiji(std::uint8_t number) {
    // Cases are tried in order: blank, large digits and letters, labels, signs, bars, icons and
    // then the default frame. An earlier match wins.
    if (number == 0x02) return {};
    if (number >= 0xA0 && number <= 0xA9) return large_gaiji(static_cast<char>('0' + (number - 0xA0)));
    // 0xAA..0xC3 is 26 numbers, one for each of 'A'..'Z'.
    if (number >= 0xAA && number <= 0xC3) return large_gaiji(static_cast<char>('A' + (number - 0xAA)));
    for (const Label& label : labels) {
        const std::string_view text = label.text;
        if (number >= label.first && number < label.first + text.size() / 2) {
            const std::size_t at = 2u * (number - label.first);
            return pair_gaiji(text[at], text[at + 1]);
        }
    }
    for (const auto& [code, sign] : signs)
        if (number == code) return large_gaiji(sign);
    GaijiRows rows{};
    // Bar cells: 0x20 + k holds k + 1 of 16 columns, 0x2F and 0x30..0x37 (the full bar) all.
    if (number >= 0x20 && number <= 0x37) {
        // Example: 0x20 gives one column, and 0xFFFF0000 >> 1 truncated to 16 bits is 0x8000, the
        // leftmost pixel; 0x27 gives 8 columns, 0xFF00. The bar fills rows 4..11 only.
        const unsigned columns = number <= 0x2F ? number - 0x20u + 1u : 16u;
        for (int r = 4; r <= 11; ++r) rows[r] = static_cast<std::uint16_t>(0xFFFF0000u >> columns);
        return rows;
    }
    switch (number) {
    case 0x03: return note_icon;
    case 0xD3: return bomb_icon;
    case 0xD4: return life_icon;
    case 0xE6: return framed(large_gaiji('P'));  // point item
    case 0xE7: return framed(large_gaiji('D'));  // dream item
    case 0xE8: return framed(large_gaiji('G'));  // graze
    case 0xE9: return framed(large_gaiji('*'));  // a run that reached an ending
    default: break;
    }
    // The default frame uses the full 16-pixel border, and bit i of the number adds columns 6..9
    // in row 3 + i, so every unassigned number looks different.
    rows[0] = rows[15] = 0xFFFF;
    for (int r = 1; r <= 14; ++r) rows[r] = 0x8001;
    for (int i = 0; i < 8; ++i)
        if ((number >> i) & 1) rows[3 + i] |= 0x03C0;
    return rows;
}

GaijiBuilder& GaijiBuilder::fill_generated() {
    // All 256 numbers are written, so any glyph set earlier is overwritten.
    for (unsigned n = 0; n < 256; ++n) glyph(static_cast<std::uint8_t>(n), generated_gaiji(static_cast<std::uint8_t>(n)));
    return *this;
}

FontBytes GaijiBuilder::build() const { return bank_; }

// This uses the default extension size of 0, so glyphs start right after the 32-byte header.
FontBytes synthetic_gaiji() { return GaijiBuilder().fill_generated().build(); }

}  // namespace vesk::test
