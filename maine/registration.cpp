/*
 * Builds the high-score name entry as a list of events rather than drawing it. The constructor
 * records the other character's table, then loads the run's own section into the same buffer,
 * inserts the run unless it was played in the slow mode, updates the clear byte and queues the
 * music and the fade-in. complete_startup then either finishes at once or draws the grid. Each
 * step edits the name at row place behind a hold-and-repeat filter, and finish saves the section.
 * flush_io runs after every score-file call, so file operations appear in events in call order.
 */
#include "maine/registration.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::registration {

namespace {

// The table is indexed by Kind's numeric value, so its order must follow the enum.
constexpr std::array<std::string_view, 19> kind_names{
    "tone",  "access",     "pi_load", "pi_palette", "pi_put", "pi_free", "copy_page",     "numerals_load", "file_io",
    "table", "notice",     "bgm_control", "bgm_load", "fade", "gaiji",   "name",          "wait",          "numerals_free",
    "text_clear"};

constexpr std::uint8_t extra_rank = 4;

}  // namespace

std::string_view kind_name(Kind kind) {
    const auto k = static_cast<std::uint32_t>(kind);
    return k < kind_names.size() ? kind_names[k] : std::string_view();
}

// The mask drops host bit 0x0010, so erase comes only from 0x0800; for example, actions 0x0821
// give 0x0031, which is up, select and erase.
std::uint16_t input_from_main_actions(std::uint16_t actions) {
    std::uint16_t word = actions & 0x002F;
    if (actions & 0x0800) word |= input_erase;
    if (actions & 0x1000) word |= input_select_other;
    if (actions & 0x2000) word |= input_end;
    return word;
}

Menu::Menu(const Run& run, score_file::File& score, score_file::RandomSource source, std::uint16_t input,
           bool deferred)
    : file(&score), random(std::move(source)), previous(input) {
    event(Kind::tone, 0);
    event(Kind::access, 1);
    event(Kind::pi_load, 0, 0, "HI01.PI");
    event(Kind::pi_palette);
    event(Kind::pi_put, 0, 0);
    event(Kind::pi_free);
    event(Kind::copy_page, 0);
    event(Kind::numerals_load, 0, 0, "SCNUM2.BFT");

    // Stage 6 overrides the chosen rank, so the Extra stage played at rank 2 uses rank 4.
    rank = run.stage == 6 ? extra_rank : run.rank;
    character = run.character == '1' ? 1 : 0;
    const std::uint8_t other = character ^ 1;
    // Both loads fill one buffer, so the other character's table is recorded before the run's own
    // section replaces it. Each load draws from random, so this order matters.
    score_file::load_for(section, *file, other, rank, random);
    flush_io();
    table(other);
    score_file::load_for(section, *file, character, rank, random);
    flush_io();

    // The slow mode is recorded only in the Extra stage, which has a rank of its own.
    const bool slow_mode = run.turbo == 0 && rank != extra_rank;
    // In the slow mode place stays not_placed, so complete_startup finishes at once.
    if (!slow_mode) place = score_file::insert(section, run.score, run.stage, run.end_sequence);
    table(character);
    if (slow_mode) {
        event(Kind::notice, 124, 196, 9, 0, "non_turbo_shadow");
        event(Kind::notice, 120, 192, 2, 0, "non_turbo_foreground");
    }

    // The clear bit of the shot type: a stored value of 4 or more (the default table's 25)
    // is replaced by the bit alone.
    if (run.end_sequence == 253 || run.end_sequence == 255 || rank == 0) {
        // For example, a stored 1 with shot type 1 becomes 3, while a stored 25 becomes 2.
        const std::uint8_t bit = run.shot_type == 0 ? 1 : 2;
        std::uint8_t& clear = section[score_file::clear_offset];
        clear = clear < 4 ? static_cast<std::uint8_t>(clear | bit) : bit;
    }

    event(Kind::bgm_control, 0x0100);
    event(Kind::bgm_load, 0x0600, 0, "NAME");
    event(Kind::bgm_control, 0x0000);
    event(Kind::fade, 1, 2);
    if (!deferred) complete_startup(input);
}

void Menu::complete_startup(std::uint16_t input) {
    if (!startup_pending_) throw std::logic_error("registration startup already completed");
    startup_pending_ = false;
    previous = input;
    if (place == not_placed) {
        finish(true);
        return;
    }
    // All 51 cells are drawn in the grid attribute, then row 0, column 0 is drawn again in the
    // cursor attribute.
    for (int r = 0; r < grid_rows; ++r)
        for (int c = 0; c < grid_columns; ++c)
            event(Kind::gaiji, grid_text_column + 2 * c, grid_text_row + r, alphabet[r][c], grid_attribute);
    alphabet_cursor(cursor_attribute);
}

void Menu::advance(std::uint16_t input) {
    if (startup_pending_) throw std::logic_error("registration input precedes black-in");
    if (finished_) return;
    // Storing input as previous makes a one-frame press count in the next frame's word as well.
    step(static_cast<std::uint16_t>(input | previous), &input);
}

void Menu::advance_sensed(std::uint16_t input) {
    if (startup_pending_) throw std::logic_error("registration input precedes black-in");
    if (finished_) return;
    step(static_cast<std::uint16_t>(input | previous), nullptr);
}

void Menu::sense(std::uint16_t input) { step(input, nullptr); }

// held starts at 1, so nothing acts until a zero word arrives. While a word is held, 32 equal
// steps raise repeat to 32, which clears held, so the 33rd step acts. After that, 33 is odd and 34
// clears held again, giving a repeat every third step.
void Menu::step(std::uint16_t word, const std::uint16_t* store) {
    if (held != 0) {
        // A held word acts again once the counter passes 30 on an even count; any other word is
        // ignored until every key is released.
        if (word == held) {
            repeat = static_cast<std::uint8_t>(repeat + 1);
            if (repeat > 30 && repeat % 2 == 0) held = 0;
        } else {
            // Switching keys without releasing does nothing; only a zero word releases the hold.
            if (word == 0) held = 0;
            repeat = 0;
        }
        steps += 1;
        if (store) previous = *store;
        return;
    }
    // One word may move, select, erase and end, in that order; selecting the end cell drops the
    // rest of the word.
    if (word & input_directions) move_cursor(word);
    if (word & (input_select | input_select_other)) {
        if (select()) return;
    }
    if (word & input_erase) {
        write_name(code_blank);
        if (cursor > 0) cursor -= 1;
        redraw_name();
    }
    if (word & input_end) {
        finish(false);
        return;
    }
    held = word;
    steps += 1;
    if (store) previous = *store;
}

// The position wraps at each edge: left from column 0 gives 16, and down from row 2 gives 0. Up
// together with down cancels out.
void Menu::move_cursor(std::uint16_t word) {
    alphabet_cursor(grid_attribute);
    if (word & input_up) row -= 1;
    if (word & input_down) row += 1;
    if (word & input_left) column -= 1;
    if (word & input_right) column += 1;
    if (row < 0) row = grid_rows - 1;
    if (row >= grid_rows) row = 0;
    if (column < 0) column = grid_columns - 1;
    if (column >= grid_columns) column = 0;
    alphabet_cursor(cursor_attribute);
}

bool Menu::select() {
    const std::uint8_t code = alphabet[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    if (code == code_end) {
        finish(false);
        return true;
    }
    if (code == code_erase) {
        write_name(code_blank);
        if (cursor > 0) cursor -= 1;
    } else if (code == code_forward) {
        if (cursor <= 6) cursor += 1;
    } else {
        write_name(code == code_space ? code_blank : code);
        // The eighth character sends the grid cursor to the end cell. The name cursor stays at 7,
        // so further typing overwrites that character.
        if (cursor == 7) {
            alphabet_cursor(grid_attribute);
            column = end_cell[0];
            row = end_cell[1];
            alphabet_cursor(cursor_attribute);
        }
        if (cursor <= 6) cursor += 1;
    }
    redraw_name();
    return false;
}

void Menu::write_name(std::uint8_t code) {
    // Only an inserted row has a name to edit; `sense` may run without one.
    if (place >= score_file::section_count) return;
    // For example, row 2 with the cursor at 3 writes byte names_offset + 2 * name_size + 3.
    section[score_file::names_offset + score_file::name_size * place + static_cast<std::size_t>(cursor)] = code;
}

void Menu::erase_and_back() {
    write_name(code_blank);
    if (cursor > 0) cursor -= 1;
    redraw_name();
}

void Menu::finish(bool wait_for_key) {
    // The save is flushed before the closing events, so its file operations come before them in
    // events.
    score_file::save(section, *file, character, rank, random);
    flush_io();
    if (wait_for_key) event(Kind::wait);
    event(Kind::numerals_free);
    event(Kind::text_clear);
    event(Kind::fade, 0, 1);
    finished_ = true;
}

void Menu::event(Kind kind, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::string text) {
    Event record;
    record.kind = kind;
    record.a = a;
    record.b = b;
    record.c = c;
    record.d = d;
    record.text = std::move(text);
    events.push_back(std::move(record));
}

void Menu::table(std::uint8_t table_character) {
    event(Kind::table, table_character);
    // The bytes are a snapshot, so later edits of section leave this event unchanged.
    events.back().bytes.assign(section.begin(), section.end());
}

void Menu::redraw_name() {
    event(Kind::name, place, character, cursor);
    events.back().bytes.assign(section.begin(), section.end());
}

void Menu::alphabet_cursor(std::int32_t attribute) {
    event(Kind::gaiji, grid_text_column + 2 * column, grid_text_row + row,
          alphabet[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)], attribute);
}

void Menu::flush_io() {
    // Each call adds only the operations logged since the previous call.
    while (flushed < file->operations.size()) {
        event(Kind::file_io);
        events.back().operation = file->operations[static_cast<std::size_t>(flushed)];
        flushed += 1;
    }
}

}  // namespace vesk::portable::registration
