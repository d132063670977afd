#pragma once
// Writes EFS beeper effect files: decimal frequencies, separators, ';' comments and the 0xFF end
// mark, as bytes.
//
//     const Bytes file = vesk::test::EfsWriter().comment("shot").effect({880, 440}).bytes();
//
// `number` puts a blank before itself when the previous byte is a digit, so numbers never run
// together by accident; everything else appends exactly what it says, so a test can also build
// unusual files (a number cut off by the end of the data, 0xFF inside a number) with `raw`.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "app/main.hpp"

namespace vesk::test {

class EfsWriter {
public:
    EfsWriter& number(std::uint32_t value);        // decimal, any size (the reader wraps at 16 bits)
    EfsWriter& separator(std::string_view bytes = " ");
    EfsWriter& comment(std::string_view text);     // ';' text, line feed
    EfsWriter& line_break();                       // "\r\n", as a DOS editor writes it
    EfsWriter& end_mark();                         // 0xFF
    EfsWriter& raw(std::string_view bytes);
    // The steps, the closing 0 and a line break.
    EfsWriter& effect(const std::vector<std::uint16_t>& steps);

    const portable::Bytes& bytes() const { return bytes_; }

private:
    portable::Bytes bytes_;
};

// The beeper effect file of the synthetic game "PAVO.EFS": 15 effects of our own, one a line
// under a comment header.
const std::vector<std::vector<std::uint16_t>>& synthetic_efs_effects();
portable::Bytes synthetic_efs();

}  // namespace vesk::test
