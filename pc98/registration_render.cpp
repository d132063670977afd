/*
 * Emulates the PC-98 text banks, 80 by 25 character words and as many attribute words, inside a
 * sparse byte-addressed memory, and paints them over a 640x400 frame. Byte and word stores aimed
 * at either bank update the live arrays; every other address lands in 256-byte pages made on
 * demand. The put functions turn gaiji numbers, ANK bytes, JIS and Shift-JIS codes into one or two
 * cell words at a segment-based row address. Each overlay walks the cells with CellPairing to find
 * right halves, takes row patterns from GlyphSource and paints them; the cached ARGB path decodes
 * again only cells whose key changed.
 */
#include "pc98/registration_render.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace vesk::portable::registration {

namespace {

// 2000 cells of two bytes per bank.
constexpr std::uint32_t text_bank_bytes = 4000;

// Gaiji n: left word (n mod 128) * 256 + 0x56 + n / 128, right word with bit 15 set.
std::uint16_t gaiji_word(std::uint8_t n) {
    // Glyph 130: (2 << 8) | (0x56 + 1) = 0x0257.
    return static_cast<std::uint16_t>(((n & 0x7F) << 8) | (0x56 + (n >> 7)));
}

}  // namespace

TextPlane::TextPlane(const Bytes& initial_banks) {
    // The text bank followed by the attribute bank, each as little-endian words.
    if (initial_banks.size() != 2 * text_bank_bytes) throw std::invalid_argument("incomplete initial text banks");
    for (std::size_t i = 0; i < text_cells; ++i) {
        text[i] = static_cast<std::uint16_t>(initial_banks[2 * i] | (initial_banks[2 * i + 1] << 8));
        const std::size_t a = text_bank_bytes + 2 * i;
        attributes[i] = static_cast<std::uint16_t>(initial_banks[a] | (initial_banks[a + 1] << 8));
    }
}

void TextPlane::store_byte(std::uint32_t address, std::uint8_t value) {
    // Unsigned subtraction: addresses below a region wrap to large values and miss it.
    const std::uint32_t t = address - text_ram_address;
    if (t < text_bank_bytes) {
        // An odd offset replaces the high byte of its word, an even one the low byte.
        std::uint16_t& w = text[t / 2];
        w = (t & 1) ? static_cast<std::uint16_t>((w & 0x00FF) | (value << 8))
                    : static_cast<std::uint16_t>((w & 0xFF00) | value);
        return;
    }
    const std::uint32_t a = address - attribute_ram_address;
    if (a < text_bank_bytes) {
        std::uint16_t& w = attributes[a / 2];
        w = (a & 1) ? static_cast<std::uint16_t>((w & 0x00FF) | (value << 8))
                    : static_cast<std::uint16_t>((w & 0xFF00) | value);
        return;
    }
    // Outside both banks: the page of address / 256 at offset address % 256.
    pages[address / 256][address % 256] = value;  // operator[] creates a zero-filled page
}

std::uint8_t TextPlane::load_byte(std::uint32_t address) const {
    const std::uint32_t t = address - text_ram_address;
    // Offset 5 is the high byte of text[2].
    if (t < text_bank_bytes) return static_cast<std::uint8_t>(text[t / 2] >> (8 * (t & 1)));
    const std::uint32_t a = address - attribute_ram_address;
    if (a < text_bank_bytes) return static_cast<std::uint8_t>(attributes[a / 2] >> (8 * (a & 1)));
    const auto page = pages.find(address / 256);
    // Pages never written read as 0 and are not created by reading.
    return page == pages.end() ? 0 : page->second[address % 256];
}

void TextPlane::store_word_at(std::uint32_t address, std::uint16_t value) {
    // The HUD writes cells every frame: an aligned cell word goes straight into its array.
    const std::uint32_t t = address - text_ram_address;
    if (t < text_bank_bytes && (t & 1) == 0) {
        text[t / 2] = value;
        return;
    }
    const std::uint32_t a = address - attribute_ram_address;
    if (a < text_bank_bytes && (a & 1) == 0) {
        attributes[a / 2] = value;
        return;
    }
    // Unaligned or outside the banks: two byte stores, low first, so a word that straddles a bank
    // edge is split between the bank and the pages.
    store_byte(address, static_cast<std::uint8_t>(value & 0xFF));
    store_byte(address + 1, static_cast<std::uint8_t>(value >> 8));
}

void TextPlane::store_word(std::uint16_t segment_value, std::uint16_t offset, std::uint16_t value) {
    // Real-mode address: segment 0xA000 with offset 0x10 gives 0xA0010.
    store_word_at(static_cast<std::uint32_t>(segment_value) * 16 + offset, value);
}

void TextPlane::load_memory(std::uint32_t address, const Bytes& bytes) {
    // The size is compared with the room left above address, so address + size cannot overflow.
    if (address > real_mode_limit || bytes.size() > real_mode_limit - address)
        throw std::invalid_argument("text memory input exceeds real-mode addresses");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        // Every byte goes into the pages; bank bytes also reach the live arrays, which
        // physical_bytes reads over the page copy.
        pages[at / 256][at % 256] = bytes[i];
        const std::uint32_t t = at - text_ram_address;
        const std::uint32_t a = at - attribute_ram_address;
        if (t < text_bank_bytes || a < text_bank_bytes) store_byte(at, bytes[i]);
    }
}

Bytes TextPlane::physical_bytes(std::uint32_t address, std::uint64_t size) const {
    if (address > real_mode_limit || size > real_mode_limit - address)
        throw std::invalid_argument("text memory output exceeds real-mode addresses");
    // Zero-filled, so unwritten pages read 0.
    Bytes out(static_cast<std::size_t>(size), 0);
    if (size == 0) return out;
    const std::uint32_t end = address + static_cast<std::uint32_t>(size);
    // lower_bound starts at the page holding address; the walk stops at the first page whose base
    // is at or past end.
    for (auto page = pages.lower_bound(address / 256); page != pages.end() && page->first * 256 < end; ++page) {
        const std::uint32_t base = page->first * 256;
        const std::uint32_t from = std::max(base, address);
        const std::uint32_t to = std::min(base + 256, end);
        for (std::uint32_t at = from; at < to; ++at) out[at - address] = page->second[at - base];
    }
    // The live words win over any page copy of the two regions.
    for (const std::uint32_t region : {text_ram_address, attribute_ram_address}) {
        // A region wholly outside the range gives from >= to and copies nothing.
        const std::uint32_t from = std::max(region, address);
        const std::uint32_t to = std::min(region + text_bank_bytes, end);
        for (std::uint32_t at = from; at < to; ++at) out[at - address] = load_byte(at);
    }
    return out;
}

void TextPlane::put_cell(std::int32_t x, std::int32_t y, std::uint32_t k, std::uint16_t word,
                         std::uint16_t attribute) {
    // Ten 16-byte paragraphs per row, i.e. 160 bytes or 80 cells, wrapped to 16 bits like a
    // segment register.
    const std::uint32_t row_segment = (static_cast<std::uint32_t>(segment) + 10u * static_cast<std::uint32_t>(y)) & 0xFFFF;
    const std::uint32_t base = row_segment * 16;
    // Two bytes per cell; k counts cells to the right of x.
    const std::uint32_t column = 2u * static_cast<std::uint32_t>(x) + 2u * k;
    store_word_at(base + (column & 0xFFFF), word);
    // The attribute word sits 0x2000 bytes after its character word in the same segment, the
    // offset wrapping at 16 bits.
    store_word_at(base + ((column + 0x2000) & 0xFFFF), attribute);
}

void TextPlane::put(std::int32_t x, std::int32_t y, std::uint8_t gaiji, std::uint16_t attribute) {
    const std::uint16_t left = gaiji_word(gaiji);
    put_cell(x, y, 0, left, attribute);
    // The right half is the left word with bit 15 set.
    put_cell(x, y, 1, static_cast<std::uint16_t>(left | 0x8000), attribute);
}

void TextPlane::put_string(std::int32_t x, std::int32_t y, std::string_view bytes, std::uint16_t attribute) {
    std::uint32_t k = 0;
    for (const char c : bytes) {
        // Stops at the first NUL, like a C string.
        if (c == '\0') break;
        const std::uint16_t left = gaiji_word(static_cast<std::uint8_t>(c));
        put_cell(x, y, k++, left, attribute);
        // Each byte fills two cells, so k advances by two.
        put_cell(x, y, k++, static_cast<std::uint16_t>(left | 0x8000), attribute);
    }
}

void TextPlane::put_character(std::int32_t x, std::int32_t y, std::uint16_t code, std::uint16_t attribute) {
    // Single-byte codes fill one cell.
    if (code < 0x100) {
        put_cell(x, y, 0, code, attribute);
        return;
    }
    std::uint8_t j1 = 0;
    std::uint8_t j2 = 0;
    // Codes with bit 15 set are read as Shift-JIS, lead byte high; the others as JIS with the
    // first byte high.
    if (code & 0x8000) {
        // The machine's own Shift-JIS to JIS arithmetic, carries included, so that invalid
        // codes land where the original routine put them.
        const std::uint32_t trail = code & 0xFF;
        std::uint32_t v = (((code >> 8) & 0x7F) << 9) + trail;
        std::uint32_t carry = 0;
        if (trail <= 0x9E) {
            v += 0xFEDF + ((code & 0x80) ? 0u : 1u);
            carry = v >> 16;
            v &= 0xFFFF;
        }
        // 0x889F: v = (8 << 9) + 0x9F = 0x109F, no carry, (0x109F + 0x2002) & 0x7F7F = 0x3021.
        // 0x8140: v = 0x240 + 0xFEE0 = 0x10120, carry 1, giving 0x2121.
        const std::uint32_t jis = (v - carry + 0x2002) & 0x7F7F;
        j1 = static_cast<std::uint8_t>(jis >> 8);
        j2 = static_cast<std::uint8_t>(jis & 0xFF);
    } else {
        j1 = static_cast<std::uint8_t>(code >> 8);
        j2 = static_cast<std::uint8_t>(code & 0xFF);
    }
    const std::uint8_t low = static_cast<std::uint8_t>(j1 - 0x20);
    put_cell(x, y, 0, static_cast<std::uint16_t>((j2 << 8) | low), attribute);
    // JIS 0x3021 gives the left word 0x2110 and the right word 0x2190.
    put_cell(x, y, 1, static_cast<std::uint16_t>((j2 << 8) | static_cast<std::uint8_t>(low | 0x80)), attribute);
}

void TextPlane::put_sjis(std::int32_t x, std::int32_t y, std::string_view sjis, std::uint16_t attribute) {
    std::uint32_t k = 0;
    std::size_t i = 0;
    const auto byte_at = [&](std::size_t at) -> std::uint32_t {
        return at < sjis.size() ? static_cast<std::uint8_t>(sjis[at]) : 0u;
    };
    while (i < sjis.size() && sjis[i] != '\0') {
        const std::uint32_t b = byte_at(i);
        // Lead bytes are 0x81-0x9F and 0xE0 upward; any other byte is one cell with its own value.
        const bool lead = (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
        if (!lead) {
            put_cell(x, y, k++, static_cast<std::uint16_t>(b), attribute);
            ++i;
            continue;
        }
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        const std::uint32_t t = byte_at(i + 1);
        // A trail byte of 0 is either a NUL or the end of the view (byte_at gives 0 past the end).
        if (t != 0) {
            std::uint32_t v = b * 512 + t;
            if (t >= 0x80 && t <= 0x9E) v += 0xFEDF;
            else if (t < 0x80) v += 0xFEE0;
            v &= 0xFFFF;
            const std::uint32_t d = t < 0x9F ? 1u : 0u;
            low = static_cast<std::uint8_t>((v >> 8) & 0x7F);
            // 0x88 0x9F: v = 0x1109F masked to 0x109F, low 0x10, high (0x109F + 2) & 0x7F = 0x21,
            // the same cell word 0x2110 that put_character gives for 0x889F.
            high = static_cast<std::uint8_t>((v - d + 2) & 0x7F);
            i += 2;
        } else {
            // A lead byte with nothing after it still fills two cells.
            low = static_cast<std::uint8_t>((2 * (b & 0x7F) - 2) & 0x7F);
            high = 0x61;
            i += 1;
        }
        put_cell(x, y, k++, static_cast<std::uint16_t>((high << 8) | low), attribute);
        put_cell(x, y, k++, static_cast<std::uint16_t>((high << 8) | static_cast<std::uint8_t>(low + 0x80)), attribute);
    }
}

void TextPlane::clear() {
    // Only the live banks are cleared; page bytes are untouched.
    text.fill(0);
    attributes.fill(0);
}

void TextPlane::copy_rectangle(const TextPlane& source, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                               std::uint32_t height) {
    // Checked by subtraction, so x + width cannot overflow.
    if (x > 80 || width > 80 - x || y > 25 || height > 25 - y) throw std::invalid_argument("text copy exceeds banks");
    for (std::uint32_t row = y; row < y + height; ++row) {
        // Row-major, 80 cells per row.
        const std::size_t from = row * 80 + x;
        std::copy_n(source.text.begin() + from, width, text.begin() + from);
        std::copy_n(source.attributes.begin() + from, width, attributes.begin() + from);
    }
}

Bytes TextPlane::bytes() const {
    // The constructor's layout, so bytes() can seed another TextPlane.
    Bytes out(2 * text_bank_bytes);
    for (std::size_t i = 0; i < text_cells; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(text[i]);
        out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
        out[text_bank_bytes + 2 * i] = static_cast<std::uint8_t>(attributes[i]);
        out[text_bank_bytes + 2 * i + 1] = static_cast<std::uint8_t>(attributes[i] >> 8);
    }
    return out;
}

namespace {

// Start of the 256 glyphs of 32 bytes in the gaiji bank, after its header checks.
std::size_t gaiji_glyphs(const Bytes& gaiji) {
    if (gaiji.size() < 32) throw std::invalid_argument("registration gaiji header is incomplete");
    // A 16-bit little-endian offset at bytes 28-29, counted from the end of the 32-byte header;
    // the bank needs 256 glyphs of 32 bytes, 8192 bytes.
    const std::size_t start = 32 + static_cast<std::size_t>(gaiji[28] | (gaiji[29] << 8));
    if (start > gaiji.size() || gaiji.size() - start < 8192)
        throw std::invalid_argument("registration gaiji bank is incomplete");
    return start;
}

// Lane p of entry b is all ones when bit 7 - p of b is set.
constexpr std::array<std::array<std::uint32_t, 8>, 256> make_bit_lanes() {
    std::array<std::array<std::uint32_t, 8>, 256> lanes{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned p = 0; p < 8; ++p) lanes[b][p] = ((b << p) & 0x80) ? 0xFFFFFFFFu : 0u;
    return lanes;
}
constexpr std::array<std::array<std::uint32_t, 8>, 256> kBitLanes = make_bit_lanes();

// The left-to-right pairing of the walk: which cells are the right halves of two-cell characters.
struct CellPairing {
    // The previous cell's word, and whether that cell began a two-cell character.
    std::uint16_t previous = 0;
    bool previous_began_pair = false;

    enum Kind : std::uint8_t { ank, kanji, gaiji_cell };

    // Classifies the next cell (word w in `column`); sets whether it is a right half.
    Kind next(std::uint16_t w, std::uint32_t column, bool& right) {
        const std::uint32_t lo = w & 0x7F;
        const std::uint32_t hi = (w >> 8) & 0x7F;
        // A right half follows a cell that began a pair, is not in column 0, and matches it apart
        // from bits 7 and 15: 0x2110 then 0x2190.
        right = previous_began_pair && column != 0 && (w & 0x7F7F) == (previous & 0x7F7F);
        // A word above 255 begins a pair unless it is itself a right half, so a third matching
        // word begins a new pair.
        bool begins = w > 255 && !right;
        Kind kind = ank;
        // Low bits 0x56 or 0x57 mark gaiji words as gaiji_word makes them; kanji needs both bytes
        // in the JIS ranges; anything else is ANK and never pairs.
        if (lo == 0x56 || lo == 0x57) kind = gaiji_cell;
        else if (lo >= 1 && lo <= 94 && hi >= 33 && hi <= 126) kind = kanji;
        else begins = right = false;
        previous = w;
        previous_began_pair = begins;
        return kind;
    }
};

// Where a cell's row patterns come from. The ANK rows of each code are read from the font once.
struct GlyphSource {
    const Bytes& gaiji;
    std::size_t glyphs;
    const dialog::Font& font;
    bool blink_phase;
    // ANK rows fetched so far, one set per code, with ank_read marking which are filled.
    std::array<std::array<std::uint8_t, 16>, 256> ank_rows{};
    std::array<bool, 256> ank_read{};

    // Whether a cell of attribute `a` shows its glyph at all (else it is blank or solid).
    bool shows(std::uint8_t a) const {
        // A blinking cell is hidden while blink_phase is false.
        return (a & attribute_visible) && !((a & attribute_blink) && !blink_phase);
    }

    // The 16 row patterns of a cell, reversal applied.
    void rows(std::uint16_t w, std::uint8_t a, CellPairing::Kind kind, bool right, std::array<std::uint8_t, 16>& out) {
        const bool reverse = a & attribute_reverse;
        if (!shows(a)) {
            // Hidden cells are solid when reversed, blank otherwise.
            out.fill(reverse ? 0xFF : 0x00);
            return;
        }
        const std::uint32_t lo = w & 0x7F;
        const std::uint32_t hi = (w >> 8) & 0x7F;
        for (std::uint32_t j = 0; j < 16; ++j) {
            std::uint8_t bits = 0;
            if (kind == CellPairing::kanji) {
                // lo + 0x20 restores the JIS first byte that put_character lowered by 0x20; the
                // left half takes the high byte of the 16-pixel row, the right half the low byte.
                const std::uint16_t r = font.jis_row(static_cast<std::uint8_t>(lo + 0x20), static_cast<std::uint8_t>(hi), j);
                bits = static_cast<std::uint8_t>(right ? r & 0xFF : r >> 8);
            } else if (kind == CellPairing::gaiji_cell && w > 255) {
                // Undoes gaiji_word: 0x0257 gives (0x57 - 0x56) * 128 + 2 = 130; each glyph row is
                // two bytes, left then right.
                const std::size_t n = (lo - 0x56) * 128 + hi;
                bits = gaiji[glyphs + 32 * n + 2 * j + (right ? 1 : 0)];
            } else {
                const std::size_t code = w & 0xFF;
                // Read once per code per GlyphSource, i.e. once per overlay call.
                if (!ank_read[code]) {
                    for (std::uint32_t k = 0; k < 16; ++k)
                        ank_rows[code][k] = font.ank_row(static_cast<std::uint8_t>(code), k);
                    ank_read[code] = true;
                }
                bits = ank_rows[code][j];
            }
            out[j] = reverse ? static_cast<std::uint8_t>(~bits) : bits;
        }
    }
};

// Walks the 2000 cells and hands every 8-pixel row pattern with ink to paint(x, y, bits, attribute).
template <typename Paint>
void walk_cells(const TextPlane& plane, GlyphSource& source, Paint&& paint) {
    CellPairing pairing;
    std::array<std::uint8_t, 16> rows{};
    for (std::size_t i = 0; i < text_cells; ++i) {
        const std::uint16_t w = plane.text[i];
        // Only the low byte of an attribute word is used.
        const std::uint8_t a = static_cast<std::uint8_t>(plane.attributes[i]);
        bool right = false;
        const CellPairing::Kind kind = pairing.next(w, static_cast<std::uint32_t>(i % 80), right);
        source.rows(w, a, kind, right, rows);
        // Cells are 8 by 16 pixels, so 80 by 25 cells fill 640 by 400.
        const int x = static_cast<int>(i % 80) * 8;
        const int y = static_cast<int>(i / 80) * 16;
        for (std::uint32_t j = 0; j < 16; ++j)
            if (rows[j]) paint(x, y + static_cast<int>(j), rows[j], a);
    }
}

// The colour of a cell's ink in a 32-bit frame.
std::uint32_t argb_colour(std::uint8_t a) {
    // Each attribute colour bit sets its whole channel; alpha is always opaque.
    return 0xFF000000u | ((a & attribute_red) ? 0x00FF0000u : 0u) | ((a & attribute_green) ? 0x0000FF00u : 0u) |
           ((a & attribute_blue) ? 0x000000FFu : 0u);
}

// Lane k of entry b covers pixels 2k and 2k + 1 (the first in the low half, as a little-endian
// load puts it): all ones where the pixel's bit is set.
static_assert(std::endian::native == std::endian::little);
constexpr std::array<std::array<std::uint64_t, 4>, 256> make_pair_lanes() {
    std::array<std::array<std::uint64_t, 4>, 256> lanes{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 4; ++k)
            lanes[b][k] = std::uint64_t{kBitLanes[b][2 * k]} | std::uint64_t{kBitLanes[b][2 * k + 1]} << 32;
    return lanes;
}
constexpr std::array<std::array<std::uint64_t, 4>, 256> kPairLanes = make_pair_lanes();

// Writes one row pattern into a 32-bit frame row.
inline void paint_argb_row(std::uint32_t* row, std::uint8_t bits, std::uint32_t colour) {
    // A full row needs no masking.
    if (bits == 0xFF) {  // reversed cells: whole rows
        std::fill_n(row, 8, colour);
        return;
    }
    // Masks instead of branches (glyph bits are too irregular to predict), two pixels a step.
    const std::array<std::uint64_t, 4>& mask = kPairLanes[bits];
    // The colour in both 32-bit halves.
    const std::uint64_t colours = std::uint64_t{colour} * 0x0000000100000001ull;
    for (int k = 0; k < 4; ++k) {
        std::uint64_t pair = 0;
        std::memcpy(&pair, row + 2 * k, sizeof pair);
        // Pixels whose bit is clear keep their old value.
        pair = (pair & ~mask[k]) | (colours & mask[k]);
        std::memcpy(row + 2 * k, &pair, sizeof pair);
    }
}

void paint_argb(std::span<std::uint32_t> argb_frame, int x, int y, std::uint8_t bits, std::uint8_t a) {
    // Row y starts frame_width pixels per row into the frame.
    paint_argb_row(argb_frame.data() + static_cast<std::size_t>(y) * frame_width + x, bits, argb_colour(a));
}

// Brings the cache up to the plane: a cell whose word, attribute, pairing and blink state are
// those of the last repaint keeps its row patterns; any other is decoded again.
void update_cache(const TextPlane& plane, GlyphSource& source, OverlayCache& cache) {
    const std::uint8_t* bank = source.gaiji.data() + source.glyphs;
    const Bytes& font_bytes = source.font.bytes();
    // Gaiji glyphs are compared by content, the font by buffer address, size and pixel offset.
    const bool same_sources = cache.gaiji.size() == 8192 && std::equal(cache.gaiji.begin(), cache.gaiji.end(), bank) &&
                              cache.font_data == font_bytes.data() && cache.font_size == font_bytes.size() &&
                              cache.font_offset == source.font.pixel_offset();
    if (!same_sources) {
        cache.gaiji.assign(bank, bank + 8192);
        cache.font_data = font_bytes.data();
        cache.font_size = font_bytes.size();
        cache.font_offset = source.font.pixel_offset();
        // Any change of source invalidates every cell.
        for (OverlayCache::Cell& cell : cache.cells) cell.key = OverlayCache::no_key;
    }
    CellPairing pairing;
    for (std::size_t i = 0; i < text_cells; ++i) {
        const std::uint16_t w = plane.text[i];
        const std::uint8_t a = static_cast<std::uint8_t>(plane.attributes[i]);
        bool right = false;
        const CellPairing::Kind kind = pairing.next(w, static_cast<std::uint32_t>(i % 80), right);
        // Word in bits 0-15, attribute in 16-23, right half in bit 24, visibility in bit 25;
        // blink_phase enters only through shows, so a blinking cell is decoded again when the
        // phase flips.
        const std::uint32_t key = w | std::uint32_t{a} << 16 | std::uint32_t{right} << 24 |
                                  std::uint32_t{source.shows(a)} << 25;
        OverlayCache::Cell& cell = cache.cells[i];
        if (cell.key == key) continue;
        source.rows(w, a, kind, right, cell.rows);
        cell.key = key;
        cell.colour = argb_colour(a);
        const auto inked = std::count_if(cell.rows.begin(), cell.rows.end(), [](std::uint8_t r) { return r != 0; });
        const auto full = std::count(cell.rows.begin(), cell.rows.end(), std::uint8_t{0xFF});
        // Blank cells have no ink; solid ones have all 16 rows at 0xFF, as a hidden reversed cell
        // does.
        cell.ink = inked == 0 ? OverlayCache::blank : full == 16 ? OverlayCache::solid : OverlayCache::glyph;
    }
}

// Paints the cached cells: blank cells not at all, runs of solid cells of one colour as whole
// pixel rows, the others row pattern by row pattern.
void paint_cached(std::span<std::uint32_t> argb_frame, const OverlayCache& cache) {
    for (std::size_t r = 0; r < text_rows; ++r) {
        // Each text row covers 16 pixel rows.
        std::uint32_t* top = argb_frame.data() + r * 16 * frame_width;
        const OverlayCache::Cell* cells = cache.cells.data() + r * text_columns;
        for (std::size_t c = 0; c < text_columns;) {
            const OverlayCache::Cell& cell = cells[c];
            if (cell.ink == OverlayCache::blank) {
                ++c;
                continue;
            }
            if (cell.ink == OverlayCache::solid) {
                std::size_t end = c + 1;
                // The run grows over neighbouring solid cells of the same colour.
                while (end < text_columns && cells[end].ink == OverlayCache::solid && cells[end].colour == cell.colour)
                    ++end;
                // One pixel row filled, then copied: the library's block copy is far quicker than
                // element stores.
                std::uint32_t* first = top + 8 * c;
                const std::size_t width = 8 * (end - c);
                std::fill_n(first, width, cell.colour);
                // Rows 1 to 15 copy row 0 of the run.
                for (std::size_t j = 1; j < 16; ++j)
                    std::memcpy(first + j * frame_width, first, width * sizeof(std::uint32_t));
                c = end;
                continue;
            }
            for (std::size_t j = 0; j < 16; ++j)
                if (cell.rows[j]) paint_argb_row(top + j * frame_width + 8 * c, cell.rows[j], cell.colour);
            ++c;
        }
    }
}

void check_argb(std::span<std::uint32_t> argb_frame) {
    // One 32-bit pixel per position, 640 by 400.
    if (argb_frame.size() != static_cast<std::size_t>(frame_width) * frame_height)
        throw std::invalid_argument("MAIN ARGB frame is incomplete");
}

}  // namespace

void TextPlane::overlay(std::span<std::uint8_t> rgb_frame, const Bytes& gaiji, const dialog::Font& font,
                        bool blink_phase) const {
    // Three bytes, red, green and blue, per pixel.
    if (rgb_frame.size() != static_cast<std::size_t>(frame_width) * frame_height * 3)
        throw std::invalid_argument("registration RGB frame is incomplete");
    // gaiji_glyphs checks the bank first, so a short bank throws before any pixel is painted.
    GlyphSource source{gaiji, gaiji_glyphs(gaiji), font, blink_phase};
    walk_cells(*this, source, [&](int x, int y, std::uint8_t bits, std::uint8_t a) {
        const std::uint8_t r = (a & attribute_red) ? 0xFF : 0x00;
        const std::uint8_t g = (a & attribute_green) ? 0xFF : 0x00;
        const std::uint8_t b = (a & attribute_blue) ? 0xFF : 0x00;
        std::uint8_t* row = rgb_frame.data() + (static_cast<std::size_t>(y) * frame_width + x) * 3;
        for (int p = 0; p < 8; ++p) {
            // Bit 7 - p is pixel p, leftmost first; clear bits leave the frame pixel alone.
            if (!((bits << p) & 0x80)) continue;
            row[3 * p] = r;
            row[3 * p + 1] = g;
            row[3 * p + 2] = b;
        }
    });
}

void TextPlane::overlay(std::span<std::uint32_t> argb_frame, const Bytes& gaiji, const dialog::Font& font,
                        bool blink_phase) const {
    check_argb(argb_frame);
    GlyphSource source{gaiji, gaiji_glyphs(gaiji), font, blink_phase};
    walk_cells(*this, source, [&](int x, int y, std::uint8_t bits, std::uint8_t a) { paint_argb(argb_frame, x, y, bits, a); });
}

// The cache persists between calls, so unchanged cells skip decoding.
void TextPlane::overlay(std::span<std::uint32_t> argb_frame, const Bytes& gaiji, const dialog::Font& font,
                        bool blink_phase, OverlayCache& cache) const {
    check_argb(argb_frame);
    GlyphSource source{gaiji, gaiji_glyphs(gaiji), font, blink_phase};
    // The cache is brought up to date before painting, since paint_cached reads only the cache.
    update_cache(*this, source, cache);
    paint_cached(argb_frame, cache);
}

}  // namespace vesk::portable::registration
