/*
 * Builds EFS beeper files by appending to one byte buffer. Every writer returns *this so calls
 * chain. synthetic_efs writes a comment header, then one line per generated effect, then the 0xFF
 * end mark.
 */
#include "support/efs_writer.hpp"

#include <string>

namespace vesk::test {

EfsWriter& EfsWriter::raw(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

EfsWriter& EfsWriter::number(std::uint32_t value) {
    // Only number separates itself: a blank goes in when the previous byte is a digit, so
    // effect({880, 440}) writes "880 440 0\r\n".
    if (!bytes_.empty() && bytes_.back() >= '0' && bytes_.back() <= '9') bytes_.push_back(' ');
    return raw(std::to_string(value));
}

EfsWriter& EfsWriter::separator(std::string_view bytes) { return raw(bytes); }

EfsWriter& EfsWriter::comment(std::string_view text) {
    bytes_.push_back(';');
    raw(text);
    // A comment ends with a bare line feed, unlike line_break's "\r\n".
    bytes_.push_back('\n');
    return *this;
}

EfsWriter& EfsWriter::line_break() { return raw("\r\n"); }

EfsWriter& EfsWriter::end_mark() {
    bytes_.push_back(0xFF);
    return *this;
}

EfsWriter& EfsWriter::effect(const std::vector<std::uint16_t>& steps) {
    for (const std::uint16_t step : steps) number(step);
    return number(0).line_break();
}

const std::vector<std::vector<std::uint16_t>>& synthetic_efs_effects() {
    // Rising and falling sweeps, chirps and a long buzz, 1 to 24 steps each.
    static const std::vector<std::vector<std::uint16_t>> effects = [] {
        std::vector<std::vector<std::uint16_t>> e;
        for (std::uint16_t n = 0; n < 15; ++n) {
            std::vector<std::uint16_t> steps;
            // The length is 1 + (5n mod 24): n = 0 gives 1, n = 4 gives 21, n = 5 wraps to 2.
            const std::uint16_t length = static_cast<std::uint16_t>(1 + (n * 5) % 24);
            for (std::uint16_t s = 0; s < length; ++s) {
                const std::uint32_t base = 220u + 110u * n;
                // n mod 3 picks the shape: 0 rises by 40 Hz a step, 1 falls from base + 600 by 25
                // a step, 2 alternates between base and double. For example, n = 14 alternates
                // 1760 and 3520.
                const std::uint32_t hz = (n % 3 == 0)   ? base + 40u * s
                                         : (n % 3 == 1) ? base + 600u - 25u * s
                                                        : (s % 2 ? base * 2 : base);
                steps.push_back(static_cast<std::uint16_t>(hz));
            }
            e.push_back(steps);
        }
        return e;
    }();
    return effects;
}

portable::Bytes synthetic_efs() {
    EfsWriter w;
    w.comment(" beeper effects of the synthetic game").comment(" one effect a line, frequencies in Hz");
    for (const auto& steps : synthetic_efs_effects()) w.effect(steps);
    return w.end_mark().bytes();
}

}  // namespace vesk::test
