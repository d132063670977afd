/*
 * Converts text between UTF-16 and WTF-8. append_utf8 writes one code point as one to four bytes.
 * to_wtf8 joins each well-formed surrogate pair into one code point, and passes every other unit,
 * an unpaired surrogate included, straight to append_utf8. from_wtf8 walks the bytes, using
 * lead_of to learn each sequence's length and its smallest allowed code point. A bad sequence
 * yields U+FFFD and decoding resumes at the very next byte.
 */
#include "host/arguments.hpp"

#include <cstdint>

namespace vesk::portable::arguments {

namespace {

bool high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The sequence length a lead byte announces and the smallest code point it may carry (a smaller
// one is overlong); 0 for a byte that leads nothing.
struct Lead {
    int length;
    std::uint32_t least;
};

// 0xC0 and 0xC1 lead nothing because they could only start an overlong two-byte form, and 0xF5 and
// above only values beyond U+10FFFF. 0xE0 is accepted, but E0 80 80 decodes to 0, which is below
// 0x800 and is rejected later.
Lead lead_of(std::uint8_t byte) {
    if (byte < 0x80) return {1, 0};
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80};
    if (byte >= 0xE0 && byte <= 0xEF) return {3, 0x800};
    if (byte >= 0xF0 && byte <= 0xF4) return {4, 0x10000};
    return {0, 0};
}

}  // namespace

// The first branch whose bound exceeds the code point is the one used. Example: 0xE9 is below
// 0x800, so it becomes 0xC0|3 = C3, then 0x80|0x29 = A9.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string to_wtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (high_surrogate(code) && i + 1 < text.size() && low_surrogate(text[i + 1])) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, code);
    }
    return out;
}

std::u16string from_wtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const Lead lead = lead_of(byte);
        // Keeps the payload bits of the lead byte: three for a four-byte lead, four for a
        // three-byte lead, otherwise five. A byte that leads nothing also gets five, but it is
        // rejected by valid.
        std::uint32_t code = lead.length == 4 ? byte & 0x07 : lead.length == 3 ? byte & 0x0F : byte & 0x1F;
        if (lead.length == 1) code = byte;
        // A sequence cut off by the end of the text is invalid before any continuation byte is
        // read.
        bool valid = lead.length > 0 && i + lead.length <= text.size();
        for (int k = 1; valid && k < lead.length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Surrogates are not rejected here, so ED A0 80 decodes to the lone unit D800, and what
        // to_wtf8 wrote comes back exactly.
        if (!valid || code < lead.least || code > 0x10FFFF) {
            out += u'\uFFFD';
            // Only one byte is skipped, so a byte inside a broken sequence gets its own chance to
            // start one. Example: E2 41 gives U+FFFD, then 'A'.
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // Example: 0x1F600 - 0x10000 = 0xF600. Shifting right by 10 gives 0x3D, so D83D; the
            // low 10 bits are 0x200, so DE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += static_cast<std::size_t>(lead.length);
    }
    return out;
}

}  // namespace vesk::portable::arguments
