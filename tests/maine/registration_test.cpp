/*
 * Exercises the registration menu shown after a run: a Menu is built from a Run, a score-file
 * mirror, a counting random source, an initial held input word and a start-up flag, and it records
 * what it does as Events. Construction logs the start-up, and for an unplaced run with the flag
 * false it already saves the file; with the flag true, complete_startup must come before any
 * advance. advance and its variants then move a cursor over a three-row alphabet and write name
 * bytes into the inserted row. File writes are checked twice: the file_io events must equal the
 * mirror's own operation log, and the saved image is reloaded to read sections back.
 */
#include "maine/registration.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/maine_printers.hpp"
#include "support/registration_fixture.hpp"
#include "support/score_file_builder.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace reg = vp::registration;
namespace sf = vp::score_file;
using reg::Event;
using reg::Kind;
using reg::Menu;

namespace {

// Every field gets a neutral default, so each test spells out only what it varies. The score goes
// through score_digits into its stored digit form, and character is the digit character, so '1'
// becomes menu.character 1.
reg::Run run_of(std::uint8_t rank, std::uint8_t turbo, std::uint8_t end_sequence, std::uint64_t score,
                std::uint8_t stage = 2, std::uint8_t character = '0', std::uint8_t shot = 0) {
    reg::Run run;
    run.stage = stage;
    run.rank = rank;
    run.character = character;
    run.shot_type = shot;
    run.turbo = turbo;
    run.end_sequence = end_sequence;
    run.score = vt::score_digits(score);
    return run;
}

// Event kinds by name, a run of file_io records as one "file_io".
std::string kinds(const std::vector<Event>& events, std::size_t from = 0) {
    // The i > from test names the first event of the range even when a file_io comes before it.
    // For file_io file_io table the result is "file_io table".
    std::string out;
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].kind == Kind::file_io && i > from && events[i - 1].kind == Kind::file_io) continue;
        if (!out.empty()) out += ' ';
        out += reg::kind_name(events[i].kind);
    }
    return out;
}

// Only file_io events carry file operations. Keeping them in order lets a test compare them whole
// with the mirror's operations, so an extra, missing or reordered write fails.
std::vector<sf::Operation> mirrored(const std::vector<Event>& events) {
    std::vector<sf::Operation> out;
    for (const Event& e : events)
        if (e.kind == Kind::file_io) out.push_back(e.operation);
    return out;
}

// The section of (character, rank) as a fresh load of the file image finds it.
sf::Section stored(const sf::File& file, std::uint8_t character, std::uint8_t rank) {
    // Only the image is copied, with present set, so the check sees exactly the bytes that were
    // written. A separate CountingRandom keeps the reload out of the menu source's draw count. On
    // a failed load the expectation fails and the zero-filled section is returned.
    sf::File copy;
    copy.present = true;
    copy.image = file.image;
    sf::Section section{};
    vt::CountingRandom random;
    EXPECT_EQ(sf::load_for(section, copy, character, rank, random.source()), 0) << "the saved section loads good";
    return section;
}

// Press and release: the step ORs in the previous word, so the release takes two steps.
void tap(Menu& menu, std::uint16_t word) {
    menu.advance(word);
    // The two empty words let the OR with the previous word fall back to zero, so the next tap
    // counts as a fresh press.
    menu.advance(0);
    menu.advance(0);
}

std::uint8_t name_byte(const Menu& menu, int position) {
    // Names are stored as one name_size record per row, indexed by the menu's place, so this reads
    // a byte of the name on the row the run was inserted at. The tests use it only on placed runs.
    return menu.section[sf::names_offset + sf::name_size * menu.place + static_cast<std::size_t>(position)];
}

// A run that places at row 0 of character 0 on Normal, editing begun and every key released.
struct Editing {
    // Members initialize in declaration order, and menu's initializer reads file and random, so
    // both must stay declared above it. Rank 1, turbo 1 and 1,000,000 put the run on row 0.
    sf::File file = vt::score_file_mirror();
    vt::CountingRandom random;
    Menu menu{run_of(1, 1, 0, 1'000'000), file, random.source(), 0, false};

    Editing() { menu.advance(0); }  // the initial held word of 1 clears on the first empty word
};

}  // namespace

// A 95,000 run of character '1' on stage 3 places at row 1. The checks walk the start-up log in
// order: picture and numeral loads by file name, then two file_io bursts each followed by a table
// event, then music and the fade.
TEST(RegistrationMenu, StartupOfAPlacingRun) {
    sf::File file = vt::score_file_mirror();
    vt::CountingRandom random;
    Menu menu(run_of(1, 1, 0, 95'000, 3, '1'), file, random.source(), 0, true);
    EXPECT_EQ(kinds(menu.events), "tone access pi_load pi_palette pi_put pi_free copy_page numerals_load file_io table "
                                  "file_io table bgm_control bgm_load bgm_control fade");
    EXPECT_EQ(menu.character, 1);
    EXPECT_EQ(menu.rank, 1);
    EXPECT_EQ(menu.place, 1);  // 95000 lies between 100000 and 90000
    EXPECT_EQ(menu.events[2].text, "HI01.PI");
    EXPECT_EQ(menu.events[7].text, "SCNUM2.BFT");
    std::vector<Event> tables;
    for (const Event& e : menu.events)
        if (e.kind == Kind::table) tables.push_back(e);
    // The second table event carries the section with the run already inserted, equal to
    // menu.section. The first carries a of 0, the second a of 1.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].a, 0);
    EXPECT_EQ(tables[1].a, 1);
    EXPECT_EQ(tables[1].bytes, vp::Bytes(menu.section.begin(), menu.section.end()));
    EXPECT_EQ(tables[1].bytes[sf::scores_offset + 8 + 4], 0xA9);  // the new row 1 holds 95000
    const std::size_t n = menu.events.size();
    // The log ends with bgm_control 0x0100, bgm_load of "NAME" with 0x0600, bgm_control 0, and a
    // fade with a 1 and b 2.
    EXPECT_EQ(menu.events[n - 3].text, "NAME");
    EXPECT_EQ(menu.events[n - 3].a, 0x0600);
    EXPECT_EQ(menu.events[n - 4].a, 0x0100);
    EXPECT_EQ(menu.events[n - 2].a, 0x0000);
    EXPECT_EQ(menu.events[n - 1].a, 1);
    EXPECT_EQ(menu.events[n - 1].b, 2);
    EXPECT_EQ(mirrored(menu.events), file.operations);
    EXPECT_EQ(random.count(), 0u);  // a good file loads without a draw

    // complete_startup appends exactly 52 gaiji events. Index 0 and index 51 draw the same cell
    // (23, 18) with 0xAA, but with attributes 225 and then 133; index 50 is at (55, 20). A second
    // call throws instead of drawing again.
    menu.complete_startup(0);
    EXPECT_EQ(menu.events.size(), n + 52);
    EXPECT_EQ(menu.events[n], (Event{Kind::gaiji, 23, 18, 0xAA, 225, {}, {}, {}}));
    EXPECT_EQ(menu.events[n + 50], (Event{Kind::gaiji, 55, 20, 0xD5, 225, {}, {}, {}}));
    EXPECT_EQ(menu.events[n + 51], (Event{Kind::gaiji, 23, 18, 0xAA, 133, {}, {}, {}}));
    vt::expect_throw_message<std::logic_error>([&] { menu.complete_startup(0); },
                                               "registration startup already completed");
}

// For each of ranks 0 to 3, a turbo 0 run is not placed, even at 9,000,000, and two notices are
// logged instead. The save waits for complete_startup, which ends the menu at once without any
// editing.
TEST(RegistrationMenu, SlowModeRunIsNotInsertedYetSaved) {
    for (std::uint8_t rank = 0; rank < 4; ++rank) {
        SCOPED_TRACE(rank);
        sf::File file = vt::score_file_mirror();
        vt::CountingRandom random;
        Menu menu(run_of(rank, 0, 0, 9'000'000), file, random.source(), 0, true);
        EXPECT_EQ(menu.place, reg::not_placed);
        EXPECT_EQ(kinds(menu.events), "tone access pi_load pi_palette pi_put pi_free copy_page numerals_load file_io "
                                      "table file_io table notice notice bgm_control bgm_load bgm_control fade");
        std::vector<Event> notices;
        for (const Event& e : menu.events)
            if (e.kind == Kind::notice) notices.push_back(e);
        EXPECT_EQ(notices, (std::vector<Event>{{Kind::notice, 124, 196, 9, 0, {}, "non_turbo_shadow", {}},
                                               {Kind::notice, 120, 192, 2, 0, {}, "non_turbo_foreground", {}}}));
        // With the flag true, even an empty input word before complete_startup throws.
        vt::expect_throw_message<std::logic_error>([&] { menu.advance(0); }, "registration input precedes black-in");

        const std::size_t n = menu.events.size();
        menu.complete_startup(0);
        EXPECT_TRUE(menu.finished());
        // The finish is a file_io burst, a wait, freeing the numerals, clearing text, and a fade
        // with a 0 and b 1.
        EXPECT_EQ(kinds(menu.events, n), "file_io wait numerals_free text_clear fade");
        EXPECT_EQ(menu.events.back().a, 0);
        EXPECT_EQ(menu.events.back().b, 1);
        EXPECT_EQ(random.count(), 22u);  // the save re-keys every section
        EXPECT_EQ(mirrored(menu.events), file.operations);
        // The clear bit of rank 0 reached the file though nothing was inserted.
        EXPECT_EQ(stored(file, 0, rank)[sf::clear_offset], rank == 0 ? 1 : 25);
        // Row 0 keeps the default score, so the unplaced 9,000,000 never entered the table, even
        // though the section was saved.
        EXPECT_EQ(stored(file, 0, rank)[sf::scores_offset + 5], 0xA1);  // row 0 still 100000
        EXPECT_EQ(stored(file, 0, rank)[sf::scores_offset + 6], 0xA0);

        const std::size_t after = menu.events.size();
        // Once finished, advance returns without logging anything, even for a select word.
        menu.advance(0x0020);
        EXPECT_EQ(menu.events.size(), after);  // finished: steps do nothing
    }
}

// A stage 6 run with end sequence 253 is moved to rank 4 and placed at row 0 even with turbo 0, so
// neither notice appears.
TEST(RegistrationMenu, SlowModeExtraRunIsInsertedOnTheExtraRank) {
    sf::File file = vt::score_file_mirror();
    vt::CountingRandom random;
    Menu menu(run_of(2, 0, 253, 2'000'000, 6), file, random.source(), 0, true);
    EXPECT_EQ(menu.rank, 4);
    EXPECT_EQ(menu.place, 0);
    EXPECT_EQ(kinds(menu.events).find("notice"), std::string::npos);
}

// Each case maps (end sequence, rank, stored clear byte, shot) to the clear byte the save writes.
// For example, end sequence 0 on rank 0 with stored 25 gives 1 for shot 0 but 2 for shot 1, while
// rank 1 with stored 25 keeps 25.
TEST(RegistrationMenu, ClearByteByEndSequenceRankAndStoredByte) {
    struct Case {
        std::uint8_t end_sequence;
        std::uint8_t rank;  // 4: an Extra stage run
        std::uint8_t stored;
        std::uint8_t shot;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {0, 0, 25, 0, 1},   {0, 0, 25, 1, 2},   {0, 0, 1, 1, 3},    {0, 0, 4, 1, 2},    {0, 1, 25, 0, 25},
        {0, 1, 1, 1, 1},    {0, 4, 25, 0, 25},  {254, 0, 25, 0, 1}, {254, 1, 25, 0, 25}, {254, 3, 1, 1, 1},
        {254, 4, 4, 0, 4},  {255, 1, 25, 0, 1}, {255, 2, 1, 1, 3},  {255, 3, 2, 0, 3},  {253, 4, 25, 1, 2},
        {253, 4, 1, 1, 3},  {253, 4, 4, 0, 1},  {255, 4, 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.end_sequence} << " rank " << int{c.rank} << " stored "
                                        << int{c.stored} << " shot " << int{c.shot});
        // Only the clear byte of (character 0, rank) differs from the default sections, so the
        // reload reads back exactly what this case produced.
        auto sections = vt::default_sections();
        sections[vt::section_index(0, c.rank)].clear = c.stored;
        sf::File file = vt::score_file_mirror(sections);
        vt::CountingRandom random;
        // Rank 4 is reached by a stage 6 run that reports rank 1. A score of 10 keeps every case
        // unplaced, so construction with the flag false saves straight away and the file can be
        // checked without any input.
        const bool extra = c.rank == 4;
        Menu menu(run_of(extra ? 1 : c.rank, 1, c.end_sequence, 10, extra ? 6 : 2, '0', c.shot), file,
                  random.source(), 0, false);
        EXPECT_EQ(menu.place, reg::not_placed);
        EXPECT_EQ(stored(file, 0, c.rank)[sf::clear_offset], c.expected);
    }
}

// Seven select taps fill positions 0 to 6 with the row 0, column 0 cell, 0xAA. The eighth tap, on
// the other select key 0x2000, fills position 7 and sends the cursor to the end cell (row 2,
// column 16) instead of past the name, redrawing the old and new cells.
TEST(RegistrationMenu, EightCharactersThenTheEndCell) {
    Editing e;
    for (int k = 0; k < 7; ++k) tap(e.menu, 0x0020);
    EXPECT_EQ(e.menu.cursor, 7);
    const std::size_t n = e.menu.events.size();
    tap(e.menu, 0x2000);  // the other select key
    EXPECT_EQ(e.menu.cursor, 7);
    EXPECT_EQ(e.menu.column, 16);
    EXPECT_EQ(e.menu.row, 2);
    EXPECT_EQ(kinds(e.menu.events, n), "gaiji gaiji name");
    EXPECT_EQ(e.menu.events[n], (Event{Kind::gaiji, 23, 18, 0xAA, 225, {}, {}, {}}));
    EXPECT_EQ(e.menu.events[n + 1], (Event{Kind::gaiji, 55, 20, 0xD5, 133, {}, {}, {}}));
    // The name event's c holds the cursor, here left on the last position, 7.
    EXPECT_EQ(e.menu.events[n + 2].c, 7);
    // The byte after position 7 stays 0, so a name holds at most eight characters.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(name_byte(e.menu, k), 0xAA);
    EXPECT_EQ(name_byte(e.menu, 8), 0);

    // A ninth character overwrites position 7 and jumps to the end cell again.
    tap(e.menu, 0x0008);  // right wraps from column 16 to 0: the digit 0
    tap(e.menu, 0x0020);
    EXPECT_EQ(name_byte(e.menu, 7), 0xA0);
    EXPECT_EQ(name_byte(e.menu, 8), 0);
    EXPECT_EQ(e.menu.cursor, 7);
    EXPECT_EQ(e.menu.column, 16);
    EXPECT_FALSE(e.menu.finished());
}

// Erase blanks the byte at the cursor and then steps back, never below 0. From cursor 0 it stays
// at 0.
TEST(RegistrationMenu, CommandCells) {
    Editing e;
    // Erase at position 0 writes the blank and stays.
    tap(e.menu, 0x0010);
    EXPECT_EQ(name_byte(e.menu, 0), reg::code_blank);
    EXPECT_EQ(e.menu.cursor, 0);
    EXPECT_EQ(e.menu.events.back().kind, Kind::name);
    EXPECT_EQ(e.menu.events.back().a, 0);

    // Select and erase in one word: the select first, then the erase.
    const std::size_t n = e.menu.events.size();
    // 0x0030 is select 0x0020 plus erase 0x0010. The first name event is logged after the select
    // alone, with 0xAA at position 0 and cursor 1. The erase then blanks position 1 and returns to
    // 0.
    tap(e.menu, 0x0030);
    EXPECT_EQ(kinds(e.menu.events, n), "name name");
    EXPECT_EQ(e.menu.events[n].bytes[sf::names_offset], 0xAA);
    EXPECT_EQ(e.menu.events[n].c, 1);
    EXPECT_EQ(name_byte(e.menu, 0), 0xAA);
    EXPECT_EQ(name_byte(e.menu, 1), reg::code_blank);
    EXPECT_EQ(e.menu.cursor, 0);

    // Bottom row: left to the end cell, left again to space (0xCD), forward (0xCF), erase (0xCE).
    tap(e.menu, 0x0001);  // up wraps from row 0 to row 2
    EXPECT_EQ(e.menu.row, 2);
    // Two lefts from column 0 pass the end cell at 16 and land on space. Space writes code_blank
    // and advances, forward only advances, and the erase cell blanks position 2 and steps back to
    // 1.
    tap(e.menu, 0x0004);
    tap(e.menu, 0x0004);
    ASSERT_EQ(reg::alphabet[2][e.menu.column], reg::code_space);
    tap(e.menu, 0x0020);
    EXPECT_EQ(name_byte(e.menu, 0), reg::code_blank);
    EXPECT_EQ(e.menu.cursor, 1);
    tap(e.menu, 0x0004);
    ASSERT_EQ(reg::alphabet[2][e.menu.column], reg::code_forward);
    const std::uint8_t before = name_byte(e.menu, 1);
    tap(e.menu, 0x0020);
    EXPECT_EQ(e.menu.cursor, 2);
    EXPECT_EQ(name_byte(e.menu, 1), before);
    tap(e.menu, 0x0004);
    ASSERT_EQ(reg::alphabet[2][e.menu.column], reg::code_erase);
    tap(e.menu, 0x0020);
    EXPECT_EQ(name_byte(e.menu, 2), reg::code_blank);
    EXPECT_EQ(e.menu.cursor, 1);
    EXPECT_FALSE(e.menu.finished());
}

// The end key 0x1000, or select on the end cell, saves and finishes within the same step. So steps
// does not grow and no wait event precedes the file write, unlike the slow-mode finish.
TEST(RegistrationMenu, EndKeyAndEndCellFinishWithoutTheKeyWait) {
    for (const bool end_cell : {false, true}) {
        SCOPED_TRACE(end_cell);
        Editing e;
        tap(e.menu, 0x0020);
        // Left from column 0 wraps to 16 and up from row 0 wraps to row 2, so two taps reach the
        // end cell.
        if (end_cell) {
            tap(e.menu, 0x0004);  // left wraps to column 16
            tap(e.menu, 0x0001);  // up wraps to row 2
        }
        const std::size_t n = e.menu.events.size();
        const std::uint32_t steps = e.menu.steps;
        e.menu.advance(end_cell ? 0x0020 : 0x1000);
        EXPECT_TRUE(e.menu.finished());
        EXPECT_EQ(e.menu.steps, steps);  // the step ended at once
        EXPECT_EQ(kinds(e.menu.events, n), "file_io numerals_free text_clear fade");
        EXPECT_EQ(mirrored(e.menu.events), e.file.operations);
        // The reload shows the typed 0xAA at position 0 and a 0xC4 no key wrote at position 1.
        const sf::Section saved = stored(e.file, 0, 1);
        EXPECT_EQ(saved[sf::names_offset], 0xAA);
        EXPECT_EQ(saved[sf::names_offset + 1], 0xC4);
        EXPECT_EQ(saved[sf::scores_offset + 6], 0xA1);  // the run's 1,000,000 on row 0
    }
}

// With right held and never released, the press moves at step 0, the first repeat comes 33 steps
// later and the rest every 3 steps. That gives moves at 0, 33, 36, 39 and 42 within 43 steps,
// ending at column 5.
TEST(RegistrationMenu, HeldKeysActOnThePressThirtyThreeStepsLaterThenEveryThird) {
    Editing e;
    std::vector<int> acted;
    for (int step = 0; step < 43; ++step) {
        const std::int32_t column = e.menu.column;
        e.menu.advance(0x0008);
        if (e.menu.column != column) acted.push_back(step);
    }
    EXPECT_EQ(acted, (std::vector<int>{0, 33, 36, 39, 42}));
    EXPECT_EQ(e.menu.column, 5);

    // Right from column 16 wraps to 0.
    e.menu.advance(0);
    e.menu.advance(0);
    for (int k = 0; k < 11; ++k) tap(e.menu, 0x0008);
    EXPECT_EQ(e.menu.column, 16);
    tap(e.menu, 0x0008);
    EXPECT_EQ(e.menu.column, 0);
}

TEST(RegistrationMenu, InitialHeldWordOfOne) {
    // Up held through the fade-in counts as held: it acts 33 steps after editing begins.
    {
        sf::File file = vt::score_file_mirror();
        vt::CountingRandom random;
        // With an initial held word of 0x0001 and up kept down, the press itself is not acted on.
        // Only the repeat fires, on the 33rd advance (step index 32), wrapping row 0 to row 2.
        Menu menu(run_of(1, 1, 0, 1'000'000), file, random.source(), 0x0001, false);
        int first = -1;
        for (int step = 0; step < 40 && first < 0; ++step) {
            menu.advance(0x0001);
            if (menu.row != 0) first = step;
        }
        EXPECT_EQ(first, 32);
        EXPECT_EQ(menu.row, 2);
    }
    // Any other word is ignored until every key is released.
    {
        sf::File file = vt::score_file_mirror();
        vt::CountingRandom random;
        // An initial 0x0008 blocks input while any key stays down, yet steps still counts all 100
        // advances. After two empty words, a fresh right moves one column.
        Menu menu(run_of(1, 1, 0, 1'000'000), file, random.source(), 0x0008, false);
        for (int step = 0; step < 100; ++step) menu.advance(0x0008);
        EXPECT_EQ(menu.column, 0);
        EXPECT_EQ(menu.steps, 100u);
        menu.advance(0);
        menu.advance(0);
        menu.advance(0x0008);
        EXPECT_EQ(menu.column, 1);
    }
}

TEST(RegistrationMenu, SensedStepLeavesThePreviousWord) {
    // advance_sensed acts on the new word ORed with previous but does not store it. So the held
    // 0x0008 moves the cursor and is still previous afterwards, while a plain advance records the
    // empty word.
    Editing e;
    e.menu.previous = 0x0008;
    e.menu.advance_sensed(0);  // steps on 0 | previous
    EXPECT_EQ(e.menu.column, 1);
    EXPECT_EQ(e.menu.previous, 0x0008);
    e.menu.advance(0);
    EXPECT_EQ(e.menu.previous, 0);
}

TEST(RegistrationMenu, SensingWithoutAnInsertedRowWritesNoName) {
    // A turbo 0 run with the flag true has no inserted row. sense is accepted before
    // complete_startup and logs name events for the select and the erase, but neither it nor
    // erase_and_back changes the section, the cursor or previous.
    sf::File file = vt::score_file_mirror();
    vt::CountingRandom random;
    Menu menu(run_of(1, 0, 0, 10), file, random.source(), 0x0040, true);
    const sf::Section before = menu.section;
    menu.sense(0);       // before the start-up completed: no refusal
    menu.sense(0x0030);  // select 'A' and erase
    EXPECT_EQ(menu.section, before);
    EXPECT_EQ(menu.cursor, 0);
    EXPECT_EQ(menu.previous, 0x0040);
    // The last 9 characters are "name name": the two sensed actions logged two name events.
    EXPECT_EQ(kinds(menu.events).substr(kinds(menu.events).size() - 9), "name name");
    menu.erase_and_back();
    EXPECT_EQ(menu.section, before);
}

TEST(RegistrationMenu, HostActionWord) {
    // The four direction bits and 0x0020 pass through, 0x0800 becomes erase 0x0010, and 0x1000 and
    // 0x2000 swap. Host 0x0010 and every bit of 0xC7C0 map to nothing, so 0xFFFF gives 0x303F.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0x000F, 0x000F}, {0x0020, 0x0020}, {0x0800, 0x0010}, {0x1000, 0x2000},
        {0x2000, 0x1000}, {0x0010, 0x0000}, {0xC7C0, 0x0000}, {0xFFFF, 0x303F},
    };
    for (const auto& [host, expected] : cases) EXPECT_EQ(reg::input_from_main_actions(host), expected) << host;
}

TEST(RegistrationMenu, KindNames) {
    EXPECT_EQ(reg::kind_name(Kind::tone), "tone");
    EXPECT_EQ(reg::kind_name(Kind::file_io), "file_io");
    EXPECT_EQ(reg::kind_name(Kind::text_clear), "text_clear");
    // An unknown kind value, 19, is named as the empty string rather than throwing.
    EXPECT_EQ(reg::kind_name(static_cast<Kind>(19)), "");
}
