/*
 * Tests the Music Room scene only through the events it emits, with no renderer attached. A Room
 * holds the State that persists across visits, a counting random source and a log of every event,
 * and builds a Scene against them. Construction draws the picture, titles and selected comment and
 * ends in one animation frame; each advance(keys) is one refresh that acts on the keys according
 * to the scene's mode and draws another animation frame. The tests read mode, tone, frame and
 * finished, and filter the log by kind and frame number.
 */
#include "op/music_scene.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc98/random_lcg.hpp"
#include "support/expect_throw.hpp"
#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::portable::op_music {
namespace {

using vesk::test::expect_throw_message;

const Assets& assets() {
    static const Assets shared =
        vesk::test::synthetic_music_assets(vesk::test::synthetic_game(), vesk::test::synthetic_font());
    return shared;
}

// The front end's source: the process generator, counting its draws.
struct Generator {
    // Seed 1; drawn counts every call so tests can check how much randomness a step used.
    rng::Lcg32 lcg{1};
    std::size_t drawn = 0;
    Random source() {
        // The source captures this Generator, which must outlive every scene that uses it.
        return [this] {
            ++drawn;
            return lcg.next15();
        };
    }
};

struct Room {
    State state;
    Generator random;
    std::vector<Event> events;

    // The scene reads and writes room.state, which is how the later tests see its cursor,
    // selection and polygons.
    Scene enter(const Assets& with = assets()) {
        return Scene(state, with, random.source(), [this](const Event& e) { events.push_back(e); });
    }
    // A negative frame matches events of every frame.
    std::vector<Event> of(Kind kind, int frame = -1) const {
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.kind == kind && (frame < 0 || e.frame == frame)) found.push_back(e);
        return found;
    }
};

std::string text_of(const Event& e) { return std::string(e.payload.begin(), e.payload.end()); }

// One press: the key for a refresh, then none (the scene acts on the key in its refresh and is
// ready for the next key once a refresh without keys has passed).
void press(Scene& scene, std::uint16_t keys) {
    scene.advance(keys);
    scene.advance(0);
}

TEST(MusicScene, KindNamesSongsAndTitles) {
    const char* names[] = {"cdg_free",
                           "text_clear",
                           "tone",
                           "show",
                           "access",
                           "clear",
                           "load",
                           "palette",
                           "picture",
                           "free",
                           "copy",
                           "background_snap",
                           "background_rect",
                           "background_free",
                           "blue_snap",
                           "blue_restore",
                           "blue_free",
                           "grcg",
                           "text",
                           "polygon",
                           "delay",
                           "poll",
                           "sound",
                           "song",
                           "file",
                           "fade",
                           "vsync"};
    // Names follow the enumeration order for all kind_count kinds.
    for (std::uint32_t k = 0; k < kind_count; ++k) EXPECT_EQ(kind_name(static_cast<Kind>(k)), names[k]);
    EXPECT_EQ(songs()[0], "op");
    EXPECT_EQ(songs()[9], "st03c");
    EXPECT_EQ(songs()[21], "name");
    // Every title is exactly 34 characters with no zero byte.
    for (const std::string_view title : titles()) {
        EXPECT_EQ(title.size(), 34u);
        EXPECT_EQ(title.find('\0'), std::string_view::npos);
    }
    EXPECT_EQ(titles()[blank_row], std::string(34, ' '));
    EXPECT_NE(titles()[exit_row], titles()[blank_row]);
}

TEST(MusicScene, EntryDrawsTitlesAndTheSelectedComment) {
    Room room;
    // The cursor starts away from the selection; entry moves it onto the selected row.
    room.state.selected = 21;
    room.state.cursor = 5;
    room.state.page = 0;
    room.state.comment_shown = true;
    Scene scene = room.enter();
    std::vector<std::string> head;
    for (std::size_t i = 0; i < 11; ++i)
        head.push_back(std::string(kind_name(room.events[i].kind)) +
                       (room.events[i].payload.empty() ? std::to_string(room.events[i].a) : text_of(room.events[i])));
    EXPECT_EQ(head, (std::vector<std::string>{"cdg_free0", "text_clear0", "tone0", "show0", "access0", "clear0",
                                              "access1", "loadmusic.pi", "palette0", "picture0", "free0"}));
    EXPECT_EQ(room.state.cursor, 21);
    // 24 rows on both pages (the shown page 0 first), row 21 highlighted.
    std::vector<Event> titles_drawn;
    for (const Event& e : room.events)
        if (e.kind == Kind::text && e.a == 16) titles_drawn.push_back(e);
    ASSERT_EQ(titles_drawn.size(), 48u);
    for (std::size_t row = 0; row < 24; ++row) {
        for (std::size_t k = 0; k < 2; ++k) {
            const Event& e = titles_drawn[2 * row + k];
            // Row y is 8 + 16 × row, so row 21 is at 344; colour 3 marks the selected row and 5
            // the rest.
            EXPECT_EQ(e.b, static_cast<int>(8 + 16 * row));
            EXPECT_EQ(e.c, row == 21 ? 3 : 5);
            EXPECT_EQ(e.d, 2);
            EXPECT_EQ(text_of(e), titles()[row]);
        }
    }
    // The comment of piece 21, read as 800 bytes from offset 16,800.
    const auto files = room.of(Kind::file);
    // The four file events carry the name, the offset 21 × 800, the length 800 and a final step.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(text_of(files[0]), "_MUSIC.TXT");
    EXPECT_EQ(files[1].b, 16800);
    EXPECT_EQ(files[2].b, 800);
    // The read reaches the end of the file, so the synthetic comments file holds 22 blocks of 800
    // bytes.
    EXPECT_EQ(files[2].payload, Bytes(assets().song_text.begin() + 16800, assets().song_text.end()));
    EXPECT_EQ(files[3].a, 3);
    EXPECT_TRUE(room.state.comment_shown);
    // Construction ends in the first animation frame: the polygons are placed (96 draws).
    EXPECT_TRUE(scene.waiting);
    // The first placement of the 16 polygons uses 96 draws.
    EXPECT_EQ(room.random.drawn, 96u);
    EXPECT_EQ(room.of(Kind::polygon).size(), 16u);
    EXPECT_EQ(scene.tone, 0);
    EXPECT_EQ(room.of(Kind::sound).size(), 0u);  // entering starts no music

    // The first refresh raises the tone from 0 to 100 and enters mode 1, where the controls are
    // read.
    scene.advance(0);
    EXPECT_EQ(scene.tone, 100);
    EXPECT_EQ(scene.mode, 1);
    EXPECT_EQ(room.of(Kind::tone, 1).size(), 1u);
    EXPECT_EQ(room.of(Kind::poll, 1).size(), 2u);  // mode 0 reads 0, then the controls read it
}

TEST(MusicScene, EntryFailures) {
    Room room;
    room.state.selected = 22;
    // Piece 22 is past the last of the 22 pieces.
    expect_throw_message<std::invalid_argument>([&] { room.enter(); }, "Music Room track/comments");
    Assets short_file = assets();
    // One byte short of 22 × 800, so piece 0 is refused too; both failures come before any event
    // or draw.
    short_file.song_text.resize(17599);
    room.state.selected = 0;
    expect_throw_message<std::invalid_argument>([&] { room.enter(short_file); }, "Music Room track/comments");
    EXPECT_TRUE(room.events.empty());
    EXPECT_EQ(room.random.drawn, 0u);
    short_file.song_text.resize(17600);
    room.enter(short_file);
}

TEST(MusicScene, TheCursorSkipsTheBlankRowAndWraps) {
    Room room;
    Scene scene = room.enter();
    scene.advance(0);
    const struct {
        std::uint16_t key;
        int row;
    } steps[] = {{key_up, 23}, {key_up, 21}, {key_down, 23}, {key_down, 0}, {key_down, 1}, {key_up, 0}};
    for (const auto& s : steps) {
        press(scene, s.key);
        EXPECT_EQ(room.state.cursor, s.row) << s.key;
    }
    // Moving the cursor never changes the selected piece.
    EXPECT_EQ(room.state.selected, 0);
    // Each move draws the old row in 5 and the new in 3, on both pages.
    const int frame = scene.frame - 1;
    std::vector<std::string> drawn;
    for (const Event& e : room.of(Kind::text, frame)) drawn.push_back(std::to_string(e.b) + "/" + std::to_string(e.c));
    // Row 1 (y = 24) goes back to 5 and row 0 (y = 8) turns 3, each on both pages.
    EXPECT_EQ(drawn, (std::vector<std::string>{"24/5", "24/5", "8/3", "8/3"}));
}

TEST(MusicScene, AHeldKeyMovesOnce) {
    Room room;
    Scene scene = room.enter();
    scene.advance(0);
    // Holding the key moves the cursor once; the scene stays in mode 0 until a refresh sees no
    // keys.
    for (int i = 0; i < 10; ++i) scene.advance(key_down);
    EXPECT_EQ(room.state.cursor, 1);
    EXPECT_EQ(scene.mode, 0);
    scene.advance(0);
    EXPECT_EQ(scene.mode, 1);
    scene.advance(key_down);
    EXPECT_EQ(room.state.cursor, 2);
    // Every refresh still draws one animation frame.
    EXPECT_EQ(room.of(Kind::grcg).size(), 2u * 14);
}

TEST(MusicScene, LeavingWaitsForNoKeyThenFades) {
    // Cancel leaves from any row; 0x0020, the key these tests use to choose a row, leaves only on
    // the exit row.
    for (const std::uint16_t keys : {key_cancel, std::uint16_t{0x0020}}) {
        Room room;
        room.state.selected = keys == key_cancel ? 4 : 0;
        Scene scene = room.enter();
        scene.advance(0);
        // Up from row 0 wraps onto the exit row.
        if (keys != key_cancel) press(scene, key_up);  // onto the exit row
        for (int i = 0; i < 5; ++i) scene.advance(keys);
        // While the key is held the scene is in mode 2 and plays no sound yet.
        EXPECT_EQ(scene.mode, 2);
        EXPECT_TRUE(room.of(Kind::sound).empty());
        EXPECT_EQ(room.of(Kind::polygon, scene.frame).size(), 16u);  // the polygons move on
        // Releasing the key starts the leave: sound 0x210, blue_free and the fade all come in that
        // same refresh.
        scene.advance(0);
        const int left = scene.frame;
        EXPECT_EQ(scene.mode, 3);
        const auto sounds = room.of(Kind::sound);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].a, 0x210);
        EXPECT_EQ(sounds[0].frame, left);
        EXPECT_EQ(room.of(Kind::blue_free, left).size(), 1u);
        EXPECT_EQ(room.of(Kind::fade, left).size(), 1u);
        std::vector<int> tones;
        for (int i = 0; i < 18; ++i) {
            scene.advance(0x0020);  // keys no longer matter
            tones.push_back(scene.tone);
        }
        std::vector<int> expected;
        // The tone falls by 6 per refresh from 100 to 4, then drops to 0 in the eighteenth
        // refresh.
        for (int s = 1; s < 18; ++s) expected.push_back(106 - 6 * s);
        expected.push_back(0);
        EXPECT_EQ(tones, expected);
        EXPECT_TRUE(scene.finished);
        EXPECT_EQ(scene.mode, 4);
        const auto songs_played = room.of(Kind::song);
        ASSERT_EQ(songs_played.size(), 1u);
        EXPECT_EQ(text_of(songs_played[0]), "op");
        // The opening song is queued in the refresh where the fade ends, and the log ends with
        // sound 0.
        EXPECT_EQ(songs_played[0].frame, left + 18);
        EXPECT_EQ(room.events.back().kind, Kind::sound);
        EXPECT_EQ(room.events.back().a, 0);

        const auto count = room.events.size();
        const auto frame = scene.frame;
        // A finished scene emits nothing and keeps its frame number.
        scene.advance(0);
        EXPECT_EQ(room.events.size(), count);
        EXPECT_EQ(scene.frame, frame);
    }
}

TEST(MusicScene, ChoosingAPieceDissolvesTheCommentAndChangesTheSongInRefresh10) {
    Room room;
    room.state.selected = 2;
    Scene scene = room.enter();
    scene.advance(0);
    press(scene, key_down);
    // 0x2000 chooses the piece under the cursor as well.
    scene.advance(0x2000);
    const int c = scene.frame;
    EXPECT_EQ(room.state.selected, 3);
    for (int i = 0; i < 12; ++i) scene.advance(0x2000);
    ASSERT_EQ(room.of(Kind::sound, c).size(), 1u);
    // Refresh c plays sound 0x220 and begins wiping the old comment.
    EXPECT_EQ(room.of(Kind::sound, c)[0].a, 0x220);
    // The old page is wiped in refreshes 0 and 1, the new one read in refresh 1.
    EXPECT_EQ(room.of(Kind::background_rect, c).size(), 1u);
    EXPECT_EQ(room.of(Kind::background_rect, c + 1).size(), 2u);
    EXPECT_EQ(room.of(Kind::file, c + 1).size(), 4u);
    // The new comment comes from piece 3's block at 3 × 800.
    EXPECT_EQ(room.of(Kind::file, c + 1)[1].b, 3 * 800);
    // One effect per refresh: 4 4 5 5 6 6 7 7 2 2.
    const int effects[] = {4, 4, 5, 5, 6, 6, 7, 7, 2, 2};
    // Refreshes c + 1 to c + 10 each draw the comment with the effect for that step of the
    // dissolve.
    for (int r = 1; r <= 10; ++r) {
        const auto comment = room.of(Kind::text, c + r);
        ASSERT_FALSE(comment.empty()) << r;
        for (const Event& e : comment) EXPECT_EQ(e.d, effects[r - 1]) << r;
    }
    // The song changes only in refresh c + 10, followed by a sound 0.
    for (int r = 0; r < 10; ++r) EXPECT_TRUE(room.of(Kind::song, c + r).empty()) << r;
    const auto song = room.of(Kind::song, c + 10);
    ASSERT_EQ(song.size(), 1u);
    EXPECT_EQ(text_of(song[0]), "st00b");
    EXPECT_EQ(room.of(Kind::sound, c + 10).back().a, 0);
    EXPECT_EQ(room.state.effect, 2);
    // Each refresh of the dissolve ended in one animation frame, alternating the pages.
    for (int r = 0; r <= 10; ++r) {
        const auto shows = room.of(Kind::show, c + r);
        ASSERT_EQ(shows.size(), 1u) << r;
        if (r > 0) {
            EXPECT_NE(shows[0].a, room.of(Kind::show, c + r - 1)[0].a) << r;
        }
    }
    // The confirm key is still held: the scene waits in mode 0.
    EXPECT_EQ(scene.mode, 0);

    // Choosing the same piece again reloads and restarts it.
    scene.advance(0);
    scene.advance(0x0020);
    for (int i = 0; i < 11; ++i) scene.advance(0);
    const auto again = room.of(Kind::song);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(text_of(again[1]), "st00b");
}

TEST(MusicScene, CommentLinesAreCutAt38BytesAndSemicolonLinesHidden) {
    Room room;
    room.state.selected = 3;  // its line 0 begins with ";"
    Scene scene = room.enter();
    const Bytes& file = assets().song_text;
    std::vector<Event> lines;
    for (const Event& e : room.events)
        if (e.kind == Kind::text && e.a == 320) lines.push_back(e);
    std::vector<int> expected_y;
    for (int l = 0; l < 20; ++l)
        if (l == 0 || file[3 * 800 + l * 40] != ';') expected_y.push_back(64 + 16 * l);
    ASSERT_LT(expected_y.size(), 20u);
    ASSERT_EQ(lines.size(), expected_y.size());  // one page during construction
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].b, expected_y[i]);
        EXPECT_EQ(lines[i].c, 7);
        // The line index comes back from y as (y - 64) / 16, and each drawn line holds 38 bytes.
        const std::size_t at = 3 * 800 + static_cast<std::size_t>(lines[i].b - 64) / 16 * 40;
        EXPECT_EQ(lines[i].payload, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                                          file.begin() + static_cast<std::ptrdiff_t>(at + 38)));
    }
    EXPECT_EQ(lines[0].payload[0], ';');
    // The stored comment keeps 40-byte lines with a zero byte at offset 38 of each.
    for (std::size_t l = 0; l < 20; ++l) EXPECT_EQ(room.state.comment_text[l * 40 + 38], 0) << l;
    scene.advance(0);
}

TEST(MusicScene, PolygonEventsCarryTheClosedCornerLists) {
    Room room;
    // A copy of the state taken before entry, together with a twin source seeded alike, reproduces
    // the scene's first placement.
    State copy = room.state;
    Scene scene = room.enter();
    Generator twin;
    std::vector<std::vector<motion::Point>> lists;
    update_polygons(copy, twin.source(),
                    [&](std::span<const motion::Point> p) { lists.emplace_back(p.begin(), p.end()); });
    const auto polygons = room.of(Kind::polygon);
    ASSERT_EQ(polygons.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        // Each event's a is the corner count, while the payload carries every listed point at 4
        // bytes each.
        EXPECT_EQ(polygons[i].a, static_cast<int>(corner_count(i)));
        ASSERT_EQ(polygons[i].payload.size(), lists[i].size() * 4);
        for (std::size_t k = 0; k < lists[i].size(); ++k) {
            const Bytes& p = polygons[i].payload;
            EXPECT_EQ(static_cast<std::int16_t>(p[4 * k] | p[4 * k + 1] << 8), lists[i][k].x);
            EXPECT_EQ(static_cast<std::int16_t>(p[4 * k + 2] | p[4 * k + 3] << 8), lists[i][k].y);
        }
    }
    EXPECT_EQ(copy.polygons, room.state.polygons);
    // Between the grcg pair, then the page flip.
    std::vector<std::string> frame_end;
    // Entry ends with the grcg pair closing, page 1 shown, drawing switched to page 0 and a delay
    // of 1.
    for (std::size_t i = room.events.size() - 4; i < room.events.size(); ++i)
        frame_end.push_back(std::string(kind_name(room.events[i].kind)) + std::to_string(room.events[i].a));
    EXPECT_EQ(frame_end, (std::vector<std::string>{"grcg0", "show1", "access0", "delay1"}));
    scene.advance(0);
}

TEST(MusicScene, StatePersistsAcrossVisits) {
    Room room;
    {
        // First visit: move down to row 1, choose it, let the dissolve run, then cancel and wait
        // for the fade to finish.
        Scene scene = room.enter();
        scene.advance(0);
        press(scene, key_down);
        press(scene, 0x0020);
        for (int i = 0; i < 12; ++i) scene.advance(0);
        scene.advance(key_cancel);
        for (int i = 0; i < 20 && !scene.finished; ++i) scene.advance(0);
        ASSERT_TRUE(scene.finished);
    }
    EXPECT_EQ(room.state.selected, 1);
    const auto polygons = room.state.polygons;
    const auto drawn = room.random.drawn;
    Scene again = room.enter();
    EXPECT_EQ(room.state.cursor, 1);
    EXPECT_EQ(room.state.page, 0);             // set to 1 at entry, flipped by the first animation frame
    // Re-entry keeps the saved polygons, so it makes no new placement draws.
    EXPECT_EQ(room.random.drawn, drawn);       // no second placement
    EXPECT_NE(room.state.polygons, polygons);  // moved on from where they were
}

TEST(MusicScene, WithoutASinkItRunsTheSameAndAnEmptyQueueWhileLeavingFails) {
    Room with;
    Room without;
    Scene a = with.enter();
    // An empty sink: the scene must run exactly as it does with a logging one.
    Scene b(without.state, assets(), without.random.source(), {});
    const std::uint16_t script[] = {0, key_down, 0, 0x0020, 0, 0, key_up, key_up, 0, key_cancel, 0, 0};
    for (int i = 0; i < 120; ++i) {
        // Each key in the script is held for 4 refreshes; the script of 12 repeats every 48
        // refreshes.
        const std::uint16_t input = script[(i / 4) % 12];
        a.advance(input);
        b.advance(input);
        ASSERT_EQ(a.mode, b.mode) << i;
        ASSERT_EQ(a.tone, b.tone) << i;
        ASSERT_EQ(a.finished, b.finished) << i;
        ASSERT_EQ(with.state, without.state) << i;
    }
    EXPECT_EQ(with.random.drawn, without.random.drawn);

    Room broken;
    Scene scene = broken.enter();
    scene.advance(0);
    // Forcing mode 3 without the leave's queued steps makes the next refresh throw.
    scene.mode = 3;
    expect_throw_message<std::logic_error>([&] { scene.advance(0); }, "Music Room queued phase");
}

}  // namespace
}  // namespace vesk::portable::op_music
