/*
 * Runs the row-2 popup as a per-frame state machine kept in Snapshot. request only records a kind
 * and sets pending. update, once per frame, starts the label, slides it in, moves it left, parks
 * it, and after 128 frames blanks the row and clears pending. A different kind requested while one
 * is showing waits until the current popup has run 64 frames; then rows 2 and 23 are blanked and
 * the new popup starts from frame 0. Kind 2 also draws its value beside the parked label.
 */
#include "main/hud_popup.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesk::portable::popup {

namespace {

constexpr std::uint16_t kWhite = 225;
constexpr std::uint8_t kBlank = 0x02;
constexpr std::uint8_t kDigit = 0xA0;
constexpr std::int32_t kRow = 2;

struct Label {
    std::uint8_t first;
    std::int16_t length;
};

// Indexed by kind: each label is `length` consecutive gaiji codes starting at `first`.
constexpr std::array<Label, 4> kLabels{{{0x40, 8}, {0x48, 5}, {0x58, 4}, {0x50, 8}}};

// Kind 1 gives the five bytes 0x48 to 0x4C. The caller must have checked the kind against the
// table.
std::string label_bytes(Kind kind) {
    std::string out;
    for (int i = 0; i < kLabels[kind].length; ++i) out.push_back(static_cast<char>(kLabels[kind].first + i));
    return out;
}

// Writes 48 spaces from column 4, which blanks the playfield part of the row.
void blank_row(registration::TextPlane& plane, std::int32_t row) {
    plane.put_sjis(4, row, std::string(48, ' '), kWhite);
}

// Eight gaiji: the millions digit or a blank, six digits with leading blanks, and a fixed trailing
// zero because the value counts tens. 1234 shows as 12340.
std::string value_glyphs(std::uint32_t value) {
    std::string out;
    out.push_back(static_cast<char>(value >= 1000000 ? static_cast<std::uint8_t>(kDigit + value / 1000000) : kBlank));
    bool leading = value < 1000000;
    // After place 1, place becomes 0 and the loop ends.
    for (std::uint32_t place = 100000; place >= 1; place /= 10) {
        const std::uint32_t digit = value / place % 10;
        if (digit != 0 || place == 1) leading = false;
        out.push_back(static_cast<char>(leading ? kBlank : kDigit + digit));
    }
    out.push_back(static_cast<char>(kDigit));
    return out;
}

// The buffer starts as `length` blanks. The label's right end begins at column 52 and stops at 28
// - length, or at 16 for kind 2, which leaves column 28 for the value. Kind 0 (length 8) starts at
// 36 and stops at 20.
void start(Snapshot& s) {
    s.shown = s.kind;
    const std::int16_t length = kLabels[s.kind].length;
    s.text.fill(0);
    for (int i = 0; i < length; ++i) s.text[static_cast<std::size_t>(i)] = kBlank;
    s.length = length;
    s.column = static_cast<std::int16_t>(52 - 2 * length);
    s.target = static_cast<std::int16_t>(s.kind == 2 ? 16 : 28 - length);
    s.cleared = false;
}

}  // namespace

// Nothing is drawn here; a repeated request only replaces the kind.
void request(Snapshot& snapshot, Kind kind) {
    snapshot.kind = kind;
    snapshot.pending = true;
}

// Only kind 2 stores the value; other kinds keep the previous one.
void request(Snapshot& snapshot, Kind kind, std::uint32_t value) {
    request(snapshot, kind);
    if (kind == 2) snapshot.value = value;
}

void update(Snapshot& s, registration::TextPlane& plane) {
    if (!s.pending) return;
    // The shown kind is checked too: a record whose shown kind is out of the table would otherwise
    // read a label past it while a new request waits.
    if (s.kind >= kLabels.size() || s.shown >= kLabels.size()) throw std::invalid_argument("invalid MAIN popup ID");
    const unsigned n = s.frame;

    bool show_only = false;
    // The waiting kind replaces the shown one only after 64 frames of the current popup.
    if (s.kind != s.shown && n > 63) {
        blank_row(plane, 2);
        blank_row(plane, 23);
        s.frame = 0;
        start(s);
    } else if (s.kind != s.shown && n >= 1) {
        show_only = true;  // the new kind waits until frame 64 of the one showing
    } else if (n == 0) {
        start(s);
    }

    // 128 frames after the start the row is blanked and the popup ends.
    if (!show_only && s.frame >= 128) {
        blank_row(plane, kRow);
        s.frame = 0;
        s.pending = false;
        return;
    }

    const std::string label = label_bytes(s.shown);
    // The stored length never exceeds the label's; a damaged record cannot index past the buffer.
    const int length = std::min<int>(s.length, static_cast<int>(label.size()));
    // For the first length-1 frames the buffer shifts left by one gaiji and the next label byte
    // enters at the right. frame stays below length-1, so label[frame] is in range.
    if (s.frame < length - 1) {
        for (int i = 0; i + 1 < length; ++i) s.text[static_cast<std::size_t>(i)] = s.text[static_cast<std::size_t>(i + 1)];
        s.text[static_cast<std::size_t>(length - 1)] = static_cast<std::uint8_t>(label[s.frame]);
        const std::string_view text(reinterpret_cast<const char*>(s.text.data()), static_cast<std::size_t>(length));
        plane.put_string(s.column, kRow, text, kWhite);
    } else if (s.target < s.column) {
        plane.put_string(s.column, kRow, label, kWhite);
        if (s.column + 2 * length < 51) plane.put_character(s.column + 2 * length, kRow, 0x2020, kWhite);
        s.column = static_cast<std::int16_t>(s.column - 2);
    } else {
        // On arrival the row is blanked once, then the label is redrawn every frame.
        if (!s.cleared) {
            blank_row(plane, kRow);
            s.cleared = true;
        }
        plane.put_string(s.target, kRow, label, kWhite);
        if (s.shown == 2) plane.put_string(28, kRow, value_glyphs(s.value), kWhite);
    }
    // The frame also advances on wait-only frames, so a waiting kind counts the current popup's
    // frames.
    ++s.frame;
}

}  // namespace vesk::portable::popup
