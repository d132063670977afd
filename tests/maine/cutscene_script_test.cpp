/*
 * Checks the MAINE cutscene reader: a Script built from raw script bytes hands out one Event per
 * take_request, polling a key function, until its stop command \$ has been read and its queue
 * drained. The helpers build expected event runs, such as a drawn character, the text box
 * animation and the box restore, so each case lists only what its script produces. read_body
 * appends the stop command and strips its two events. The tests go through each command and
 * sub-byte, the defaults left between commands, number and name limits, line wrapping, the skip
 * key and failures, then read back what the test writer emits.
 */
#include "maine/cutscene_script.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/cutscene_writer.hpp"
#include "support/dialog_writer.hpp"
#include "support/expect_throw.hpp"
#include "support/maine_printers.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace cs = vp::cutscene;
using cs::Event;
using cs::Kind;
using Events = std::vector<Event>;

namespace {

// Unused numbers are 0 and the text empty, matching the reader's events in the fields a command
// does not use.
Event ev(Kind kind, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, std::string text = {}) {
    return Event{kind, a, b, c, d, e, std::move(text)};
}

vp::Bytes bytes_of(const std::string& text) { return vp::Bytes(text.begin(), text.end()); }

// A list of events that survives macro arguments.
template <typename... E>
Events seq(E... events) {
    return Events{std::move(events)...};
}

// Takes the left list by value and appends a copy of the right, so chains like box() + seq(...)
// leave their operands untouched.
Events operator+(Events left, const Events& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// The box animation with a step delay, or its skipping form.
Events box(int step_delay = 1) {
    // Eleven events in all: egc_begin, masks 0 to 3 each followed by a delay, the final mask 4 and
    // egc_end.
    Events out{ev(Kind::egc_begin)};
    for (int step = 0; step < 4; ++step) out = out + Events{ev(Kind::box_mask, step), ev(Kind::delay, step_delay)};
    return out + Events{ev(Kind::box_mask, 4), ev(Kind::egc_end)};
}
// The box under the skip key: the intermediate masks and their delays are dropped, leaving only
// the final mask.
Events skipped_box() { return {ev(Kind::egc_begin), ev(Kind::box_mask, 4), ev(Kind::egc_end)}; }
// Restores page 1, then page 0; these four events follow each box that ends with a key wait or
// with s-.
Events box_restore() { return {ev(Kind::access, 1), ev(Kind::restore), ev(Kind::access, 0), ev(Kind::restore)}; }
// Three events per character: show page 0, access page 1, then text with cursor, two-byte code,
// colour (default 15) and effect (default 2).
Events character(int x, int y, int code, int colour = 15, int effect = 2) {
    return {ev(Kind::show, 0), ev(Kind::access, 1), ev(Kind::text, x, y, code, colour, effect)};
}

// Every event of a script read with a fixed input word, the stop command's two included.
Events read_all(const std::string& text, std::uint16_t input = 0) {
    cs::Script script(bytes_of(text), nullptr);
    Events out;
    const cs::Keys keys = [input] { return input; };
    while (!(script.finished && script.queue.empty())) out.push_back(script.take_request(keys));
    return out;
}

// The events before the stop command's own.
Events read_body(const std::string& text, std::uint16_t input = 0) {
    // The stop command yields restore and then bg_free last; both are checked and cut off.
    Events out = read_all(text + "\\$", input);
    EXPECT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], ev(Kind::restore));
    EXPECT_EQ(out.back(), ev(Kind::bg_free));
    out.resize(out.size() - 2);
    return out;
}

struct Case {
    const char* what;
    std::string script;
    Events events;
};

}  // namespace

TEST(CutsceneReader, NameOfTheScriptFile) {
    // _ED, then the character digit, the shot route digit, and 1 or 0 for the flag: (1, 0, true)
    // gives _ED101.
    EXPECT_EQ(cs::script_name(1, 0, true), "_ED101.TXT");
    EXPECT_EQ(cs::script_name(0, 1, false), "_ED010.TXT");
    vt::expect_throw_message<std::invalid_argument>([] { cs::script_name(2, 0, false); },
                                                     "invalid MAINE character/shot route");
    vt::expect_throw_message<std::invalid_argument>([] { cs::script_name(0, 2, true); },
                                                     "invalid MAINE character/shot route");
}

TEST(CutsceneReader, KindNames) {
    EXPECT_EQ(cs::kind_name(Kind::snap), "snap");
    EXPECT_EQ(cs::kind_name(Kind::measure), "measure");
    EXPECT_EQ(cs::kind_name(Kind::se_end), "se_end");
    // An unnamed kind value such as 31 gives an empty name rather than a failure.
    EXPECT_EQ(cs::kind_name(static_cast<Kind>(31)), "");
}

TEST(CutsceneReader, EveryCommandAndSubByte) {
    // What p= produces: on page 1 the palette, the picture put and the page copied, then a snap
    // back on page 0.
    const Events pic_show{ev(Kind::access, 1), ev(Kind::pi_palette), ev(Kind::pi_put), ev(Kind::copy_page),
                          ev(Kind::access, 0), ev(Kind::snap)};
    Events masked;
    // ==2,3 masks quarter 2 at (160, 64) in steps k = 0 to 3, each followed by a delay of 3; with
    // ==7 alone the delay is 1.
    for (int k = 0; k < 4; ++k) masked = masked + Events{ev(Kind::pic_mask, 160, 64, 2, k), ev(Kind::delay, 3)};
    Events masked7;
    for (int k = 0; k < 4; ++k) masked7 = masked7 + Events{ev(Kind::pic_mask, 160, 64, 7, k), ev(Kind::delay, 1)};
    Events shake8;
    // A shake of count n gives n + 1 scroll and delay pairs alternating 396 and 4, then scroll 0:
    // the default 8 gives nine pairs, \g1 gives two.
    for (int i = 0; i <= 8; ++i) shake8 = shake8 + Events{ev(Kind::scroll, i % 2 == 0 ? 396 : 4), ev(Kind::delay, 1)};
    // Characters are two bytes, high byte first, so "AB" gives 0x4142; they start at (80, 320) and
    // move 16 right. c and vp keep the low byte: 259 gives 3 and 300 gives 44. fm adds 512 to its
    // number, default 1, so fm3 gives 515. Command letters fold to lower case (K, P, WM), but the
    // sub-byte after p does not. An unknown sub-byte is stepped back over and starts the next
    // character: \fI then 0x82 gives 0x4982.
    const std::vector<Case> cases{
        {"a character", "\x82\xA0", character(80, 320, 0x82A0)},
        {"blanks between items", " \t\r\n\x7F\x82\xA0", character(80, 320, 0x82A0)},
        {"a single byte pairs with the next", "AB", character(80, 320, 0x4142)},
        {"@ clears both pages", "\\@", {ev(Kind::access, 1), ev(Kind::clear), ev(Kind::access, 0), ev(Kind::clear)}},
        {"b and c set effect and colour", "\\b5\\c3\x82\xA0", character(80, 320, 0x82A0, 3, 5)},
        {"b and c defaults", "\\b5\\c3\\b\\c\x82\xA0", character(80, 320, 0x82A0, 15, 2)},
        {"c keeps the low byte", "\\c259\x82\xA0", character(80, 320, 0x82A0, 3)},
        {"e with a number", "\\e7", {ev(Kind::se_begin), ev(Kind::se, 7), ev(Kind::se_end)}},
        {"e at the start", "\\e", {ev(Kind::se_begin), ev(Kind::se, 0), ev(Kind::se_end)}},
        {"fo", "\\fo", {ev(Kind::fade, 0, 0, 1)}},
        {"fi with frames", "\\fi12", {ev(Kind::fade, 0, 1, 12)}},
        {"fm", "\\fm3", {ev(Kind::bgm_control, 515)}},
        {"fm default", "\\fm", {ev(Kind::bgm_control, 513)}},
        {"f with an upper-case I does nothing", "\\fI\x82", character(80, 320, 0x4982)},
        {"wo", "\\wo", {ev(Kind::fade, 1, 0, 1)}},
        {"w with an upper-case I fades in through white", "\\wI5", {ev(Kind::fade, 1, 1, 5)}},
        {"wm with both numbers", "\\wm3,20", box() + Events{ev(Kind::measure, 3, 20)}},
        {"wmk and the default second", "\\wmk3", box() + Events{ev(Kind::measure, 3, 64)}},
        {"wm defaults", "\\wm", box() + Events{ev(Kind::measure, 64, 64)}},
        {"WM folds", "\\WM4,5", box() + Events{ev(Kind::measure, 4, 5)}},
        {"wk", "\\wk7", box() + Events{ev(Kind::delay, 7)}},
        {"wK folds", "\\wK2", box() + Events{ev(Kind::delay, 2)}},
        {"w with a number", "\\w9", box() + Events{ev(Kind::delay, 9)}},
        {"w without anything", "\\w \x82\xA0", box() + Events{ev(Kind::delay, 64)} + character(80, 320, 0x82A0)},
        {"ga", "\\ga5\x82\xA0",
         Events{ev(Kind::access, 1), ev(Kind::gaiji, 80, 320, 5, 15)} + character(96, 320, 0x82A0)},
        {"ga default", "\\c4\\ga", {ev(Kind::access, 1), ev(Kind::gaiji, 80, 320, 0, 4)}},
        {"g with a count", "\\g1",
         {ev(Kind::scroll, 396), ev(Kind::delay, 1), ev(Kind::scroll, 4), ev(Kind::delay, 1), ev(Kind::scroll, 0)}},
        {"g default", "\\g", shake8 + Events{ev(Kind::scroll, 0)}},
        {"k", "\\k", {ev(Kind::wait, 0)}},
        {"k with a time-out", "\\k120", {ev(Kind::wait, 120)}},
        {"m$ stops", "\\m$", {ev(Kind::bgm_control, 0x0100)}},
        {"m* starts", "\\m*", {ev(Kind::bgm_control, 0)}},
        {"m, changes the song", "\\m,SONG1 ",
         {ev(Kind::bgm_control, 0x0100), ev(Kind::bgm_load, 0x0600, 0, 0, 0, 0, "SONG1"), ev(Kind::bgm_control, 0)}},
        {"m with another byte", "\\mx\x82", character(80, 320, 0x7882)},
        {"n starts a line at 80", "\x82\xA0\\n\x82\xA1", character(80, 320, 0x82A0) + character(80, 336, 0x82A1)},
        {"s", "\\s", box() + Events{ev(Kind::wait, 0)} + box_restore()},
        {"s with a time-out", "\x82\xA0\\s5\x82\xA1",
         character(80, 320, 0x82A0) + box() + Events{ev(Kind::wait, 5)} + box_restore() + character(80, 320, 0x82A1)},
        {"s-", "\\s-", box() + box_restore()},
        {"p,", "\\p,ED01.PI ", {ev(Kind::pi_free), ev(Kind::pi_load, 0, 0, 0, 0, 0, "ED01.PI")}},
        {"p-", "\\p-", {ev(Kind::pi_free)}},
        {"pp", "\\pp", {ev(Kind::pi_palette)}},
        {"p=", "\\p=", pic_show},
        {"p@", "\\p@",
         {ev(Kind::access, 1), ev(Kind::pi_put), ev(Kind::copy_page), ev(Kind::access, 0), ev(Kind::snap)}},
        {"p steps back over an unknown sub-byte", "\\px\x82", character(80, 320, 0x7882)},
        {"p does not fold", "\\pP\x82", character(80, 320, 0x5082)},
        {"t", "\\t", {ev(Kind::delay, 1), ev(Kind::tone, 100)}},
        {"t with a tone", "\\t50", {ev(Kind::delay, 1), ev(Kind::tone, 50)}},
        {"vp", "\\vp3", {ev(Kind::show, 3)}},
        {"vp keeps the low byte", "\\vp300", {ev(Kind::show, 44)}},
        {"v sets the box step delay", "\\v4\\s-", box(4) + box_restore()},
        {"= with a quarter",
         "\\=2",
         {ev(Kind::show, 1), ev(Kind::access, 0), ev(Kind::quarter, 160, 64, 2), ev(Kind::show, 0),
          ev(Kind::pic_copy, 160, 64)}},
        {"= with 7 clears",
         "\\=7",
         {ev(Kind::show, 1), ev(Kind::access, 0), ev(Kind::clear_rect, 160, 64, 320, 200), ev(Kind::show, 0),
          ev(Kind::pic_copy, 160, 64)}},
        {"= default clears",
         "\\=",
         {ev(Kind::show, 1), ev(Kind::access, 0), ev(Kind::clear_rect, 160, 64, 320, 200), ev(Kind::show, 0),
          ev(Kind::pic_copy, 160, 64)}},
        {"== with both numbers", "\\==2,3",
         masked + Events{ev(Kind::show, 1), ev(Kind::access, 0), ev(Kind::quarter, 160, 64, 2), ev(Kind::show, 0),
                         ev(Kind::pic_copy, 160, 64)}},
        {"== with 7 leaves the check to the canvas", "\\==7",
         masked7 + Events{ev(Kind::show, 1), ev(Kind::access, 0), ev(Kind::quarter, 160, 64, 7), ev(Kind::show, 0),
                          ev(Kind::pic_copy, 160, 64)}},
        {"upper-case command letters", "\\K5\\P-", {ev(Kind::wait, 5), ev(Kind::pi_free)}},
        {"an unknown command byte", "\\#\\9\x82\xA0", character(80, 320, 0x82A0)},
    };
    // The label is printed on a mismatch so a failing script can be found in the table.
    for (const Case& c : cases) EXPECT_EQ(read_body(c.script), c.events) << c.what;
}

TEST(CutsceneReader, DefaultsCarryBetweenCommands) {
    // Each prefix is followed by a bare \e, whose se event takes the default number the prefix
    // left. That default is not always the number just read: \c3 leaves 15, \g0 leaves 8, \wm3
    // leaves 64, and \e9 after \t keeps the 100 that \t left.
    const std::vector<std::pair<std::string, int>> cases{
        {"", 0},        {"\\c3", 15},   {"\\b", 2},    {"\\fi9", 1},  {"\\fm", 1},   {"\\w", 64},
        {"\\wk", 64},   {"\\ga", 0},    {"\\g0", 8},   {"\\k", 0},    {"\\s", 0},    {"\\t", 100},
        {"\\v", 1},     {"\\vp", 0},    {"\\=", 4},    {"\\==", 1},   {"\\t\\s-", 100}, {"\\wm3", 64},
        {"\\t\\e9", 100},
    };
    for (const auto& [before, effect] : cases) {
        const Events events = read_body(before + "\\e");
        ASSERT_GE(events.size(), 3u) << before;
        // \e gives se_begin, se and se_end, so se is second from last.
        EXPECT_EQ(events[events.size() - 2], ev(Kind::se, effect)) << before;
    }
}

TEST(CutsceneReader, NumbersAndNamesHaveLimits) {
    // Three digits at most: the fourth starts a character.
    EXPECT_EQ(read_body("\\k1234X"), seq(ev(Kind::wait, 123)) + character(80, 320, 0x3458));
    // Twelve bytes at most: the thirteenth starts a character.
    EXPECT_EQ(read_body("\\p,ABCDEFGHIJKLMN"),
              seq(ev(Kind::pi_free), ev(Kind::pi_load, 0, 0, 0, 0, 0, "ABCDEFGHIJKL")) + character(80, 320, 0x4D4E));
    // A name may hold bytes above 127; a blank ends it and is consumed.
    EXPECT_EQ(read_body("\\m,\x83\x41Z\x82\xA0 "),
              seq(ev(Kind::bgm_control, 0x0100), ev(Kind::bgm_load, 0x0600, 0, 0, 0, 0, "\x83\x41Z\x82\xA0"),
                     ev(Kind::bgm_control, 0)));
    // 0x7F ends a name as a blank does, and is consumed too.
    EXPECT_EQ(read_body("\\p,A\x7F\x82\xA0"),
              seq(ev(Kind::pi_free), ev(Kind::pi_load, 0, 0, 0, 0, 0, "A")) + character(80, 320, 0x82A0));
}

TEST(CutsceneReader, LinesRunOverAndTheBoxFills) {
    // 30 characters fill the first line (x 80 to 544); the 31st goes on at 144 one row down.
    Events first;
    // The first line runs 80, 96, up to 80 + 16 * 29 = 544.
    for (int i = 0; i < 30; ++i) first = first + character(80 + 16 * i, 320, 0x82A0);
    std::string line;
    for (int i = 0; i < 31; ++i) line += "\x82\xA0";
    EXPECT_EQ(read_body(line),
              first + character(144, 336, 0x82A0));

    // 30 + 3 x 26 characters fill the box; the last one's advance ends it with a key wait.
    std::string full;
    // A first line of 30 and three continuation lines of 26 (144 + 25 * 16 = 544) hold 108; the
    // 109th shows where the box ended.
    for (int i = 0; i < 108 + 1; ++i) full += "\x82\xA0";
    const Events events = read_body(full);
    const Events tail = box() + seq(ev(Kind::wait, 0)) + box_restore() + character(80, 320, 0x82A0);
    // 108 characters of three events each, then the box animation, a key wait and the restore,
    // then the 109th back at (80, 320).
    ASSERT_EQ(events.size(), 108u * 3 + tail.size());
    // Event 107 * 3 + 2 is the text event of the 108th character, the last slot of the fourth line
    // at (544, 368).
    EXPECT_EQ(events[107 * 3 + 2], ev(Kind::text, 144 + 25 * 16, 368, 0x82A0, 15, 2));
    EXPECT_EQ(Events(events.end() - static_cast<std::ptrdiff_t>(tail.size()), events.end()), tail);
}

TEST(CutsceneReader, ANewLineReachingTheBottomActsAsS) {
    // The fourth new line reaches y 384: the box animation, then s's own operands.
    EXPECT_EQ(read_body("\\n\\n\\n\\n7\x82\xA0"),
              box() + seq(ev(Kind::wait, 7)) + box_restore() + character(80, 320, 0x82A0));
    EXPECT_EQ(read_body("\\n\\n\\n\\n\x82\xA0"),
              box() + seq(ev(Kind::wait, 0)) + box_restore() + character(80, 320, 0x82A0));
    EXPECT_EQ(read_body("\\n\\n\\n\\n-\x82\xA0"), box() + box_restore() + character(80, 320, 0x82A0));
}

TEST(CutsceneReader, TheSkipKeyDropsDelaysAndWaitsOnly) {
    const std::uint16_t skip = 0x10;
    // Under skip, \k5 and the measure of \wm3 vanish, \t keeps its tone without the delay, and \g1
    // and \==2,3 keep their scrolls and masks with every delay removed.
    EXPECT_EQ(read_body("\\k5\\s\\w\\wm3\\t50\\g1\\==2,3", skip),
              skipped_box() + box_restore()                                     // s
                  + skipped_box()                                               // w
                  + skipped_box()                                               // wm
                  + seq(ev(Kind::tone, 50), ev(Kind::scroll, 396), ev(Kind::scroll, 4), ev(Kind::scroll, 0))
                  + seq(ev(Kind::pic_mask, 160, 64, 2, 0), ev(Kind::pic_mask, 160, 64, 2, 1),
                           ev(Kind::pic_mask, 160, 64, 2, 2), ev(Kind::pic_mask, 160, 64, 2, 3), ev(Kind::show, 1),
                           ev(Kind::access, 0), ev(Kind::quarter, 160, 64, 2), ev(Kind::show, 0),
                           ev(Kind::pic_copy, 160, 64)));
    // A full box while skipping: no key wait.
    std::string full;
    for (int i = 0; i < 108; ++i) full += "\x82\xA0";
    const Events events = read_body(full, skip);
    // The last seven events are the skipped box and the restore: a full box brings no wait event
    // while skipping.
    EXPECT_EQ(Events(events.end() - 7, events.end()), skipped_box() + box_restore());
    // Other bits do not skip.
    EXPECT_EQ(read_body("\\k5", 0xFFEF), seq(ev(Kind::wait, 5)));
}

TEST(CutsceneReader, TheSkipFlagIsReadBeforeEachTopLevelByte) {
    cs::Script script(bytes_of("\\k1 \\k2\\$"), nullptr);
    std::uint16_t input = 0;
    int polls = 0;
    const cs::Keys keys = [&] {
        ++polls;
        return input;
    };
    // The first request reads only \k1 and polls the keys once.
    EXPECT_EQ(script.take_request(keys), ev(Kind::wait, 1));
    input = 0x10;
    // With skip seen before the blank, the next request reads past \k2 to the stop command.
    EXPECT_EQ(script.take_request(keys), ev(Kind::restore));  // \k2 skipped
    // skip stays set once seen.
    EXPECT_TRUE(script.skip);
    EXPECT_EQ(polls, 4);  // "\k1", the blank, "\k2", "\$"
}

TEST(CutsceneReader, Failures) {
    const std::string ended = "MAINE script ended without its stop command";
    // Any script without \$ fails once reading passes its end, including in the middle of a
    // command or a name.
    for (const std::string text : {"", "\x82\xA0", "\x82", "\\", "\\p", "\\p,AB", "\\m,SONG", "\\w"}) {
        vt::expect_throw_message<std::invalid_argument>([&] { read_all(text); }, ended);
    }
    // w at the very end still queues its box animation and delay 64 before the failure.
    cs::Script script(bytes_of("\\w"), nullptr);
    const cs::Keys none = [] { return std::uint16_t{0}; };
    Events got;
    // Events queued before the end was reached are still handed out; the failure comes on the
    // request after them.
    EXPECT_EQ(vt::message_of<std::invalid_argument>([&] {
                  for (;;) got.push_back(script.take_request(none));
              }),
              ended);
    EXPECT_EQ(got, box() + seq(ev(Kind::delay, 64)));

    cs::Script stopped(bytes_of("\\$"), nullptr);
    // \$ gives two requests, restore and bg_free; one more is a logic_error.
    stopped.take_request(none);
    stopped.take_request(none);
    vt::expect_throw_message<std::logic_error>([&] { stopped.take_request(none); }, "completed cutscene has no request");

    // A script of exactly script_limit bytes is accepted; one byte more is refused when the Script
    // is built.
    vp::Bytes limit(cs::script_limit, ' ');
    EXPECT_NO_THROW([&] { cs::Script accepted(limit, nullptr); }());
    limit.push_back(' ');
    vt::expect_throw_message<std::invalid_argument>([&] { cs::Script refused(limit, nullptr); },
                                                     "MAINE script exceeds its 8192-byte buffer");
}

TEST(CutsceneWriter, WritesWhatTheReaderReads) {
    const vp::Bytes bytes = vt::CutsceneWriter()
                                .picture("ED00.PI")
                                .show_picture()
                                .fade(false, true, 2)
                                .colour(3)
                                .text("\x82\xA0")
                                .measure(4, 10)
                                .music("SONG")
                                .key_wait(9)
                                .stop()
                                .bytes();
    // The writer ends a name with a blank and writes fade(false, true, 2) as \fi2 and measure(4,
    // 10) as \wm4,10.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\\p,ED00.PI \\p=\\fi2\\c3\x82\xA0\\wm4,10\\m,SONG \\k9\\$");
    // Read back: p= after the load, the fade-in, a colour-3 character, the box animation before
    // the measure, the song change and the key wait, then the stop's events.
    EXPECT_EQ(read_all(std::string(bytes.begin(), bytes.end())),
              seq(ev(Kind::pi_free), ev(Kind::pi_load, 0, 0, 0, 0, 0, "ED00.PI"), ev(Kind::access, 1),
                     ev(Kind::pi_palette), ev(Kind::pi_put), ev(Kind::copy_page), ev(Kind::access, 0), ev(Kind::snap),
                     ev(Kind::fade, 0, 1, 2)) +
                  character(80, 320, 0x82A0, 3) + box() +
                  seq(ev(Kind::measure, 4, 10), ev(Kind::bgm_control, 0x0100),
                         ev(Kind::bgm_load, 0x0600, 0, 0, 0, 0, "SONG"), ev(Kind::bgm_control, 0), ev(Kind::wait, 9),
                         ev(Kind::restore), ev(Kind::bg_free)));
    // A time-out of 1000 needs four digits, more than the reader takes, and the writer refuses it.
    EXPECT_THROW(vt::CutsceneWriter().key_wait(1000), std::invalid_argument);
}
