#pragma once
// Text rows of the traces: decimal fields separated by single blanks, byte arrays as lower-case
// hexadecimal (two digits per byte, memory order, nothing between), a line feed at the end.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vesk::portable::trace_rows {

class Row {
public:
    // A decimal field, preceded by a blank unless it is the first.
    template <typename T>
    Row& operator<<(T value) {
        static_assert(std::is_integral_v<T>);
        separate();
        char buffer[24];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, +value);
        text_.append(buffer, r.ptr);
        return *this;
    }
    Row& text(const std::string& value) {
        separate();
        text_ += value;
        return *this;
    }
    Row& hex(const std::uint8_t* bytes, std::size_t size) {
        separate();
        static constexpr char digits[] = "0123456789abcdef";
        for (std::size_t i = 0; i < size; ++i) {
            text_ += digits[bytes[i] >> 4];
            text_ += digits[bytes[i] & 15];
        }
        return *this;
    }
    // Raw text with no separator.
    Row& raw(const std::string& value) {
        text_ += value;
        return *this;
    }
    // The finished row with its line feed.
    const std::string& line() {
        text_ += '\n';
        return text_;
    }

private:
    void separate() {
        if (!text_.empty() && text_.back() != '|') text_ += ' ';
    }
    std::string text_;
};

}  // namespace vesk::portable::trace_rows
