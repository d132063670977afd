#include "op/ranking_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/score_file_builder.hpp"
#include "support/text_dump.hpp"

namespace vesk::portable::op_ranking {
namespace {

using score_file::File;
using vesk::test::CountingRandom;
using vesk::test::expect_throw_message;
using vesk::test::ScoreSectionSpec;
using vesk::test::section_index;

// Difficulty d's sections: each row's score is 10000 * (d + 1) * (10 - row) with row 0 named
// "R<d>" (gaiji codes) for character 0 and "K<d>" for character 1.
std::array<ScoreSectionSpec, 10> ranked_sections() {
    auto sections = vesk::test::default_sections();
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t d = 0; d < 5; ++d) {
            ScoreSectionSpec& wanted = sections[section_index(c, d)];
            for (std::size_t row = 0; row < 10; ++row) {
                const auto digits = vesk::test::score_digits(10000 * (d + 1) * (10 - row));
                std::copy(digits.begin(), digits.end(), wanted.rows[row].score.begin());
            }
            wanted.rows[0].name = {
                static_cast<std::uint8_t>(c == 0 ? 0xBB : 0xB4), static_cast<std::uint8_t>(0xA0 + d), 0, 0, 0, 0, 0, 0};
        }
    return sections;
}

File file_of(const std::array<ScoreSectionSpec, 10>& sections) {
    File file;
    file.present = true;
    file.image = vesk::test::score_file_image(sections);
    return file;
}

// A scene over a read score state, recording its events and forwarded operations.
struct Ranking {
    File file;
    op_score::State scores{};
    CountingRandom random;
    std::vector<Event> events;
    std::vector<score_file::Operation> forwarded;

    explicit Ranking(const std::array<ScoreSectionSpec, 10>& sections = ranked_sections()) : file(file_of(sections)) {
        scores.read(file, 0, random.source());
    }
    Scene scene(std::uint8_t rank) {
        return Scene(
            scores, file, rank, random.source(), [this](const score_file::Operation& o) { forwarded.push_back(o); },
            [this](const Event& e) { events.push_back(e); });
    }
    std::vector<Event> of(Kind kind) const {
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.kind == kind) found.push_back(e);
        return found;
    }
};

// Advances until the phase is reached (at most `limit` refreshes) with one input word.
void run_until(Scene& scene, Phase phase, std::uint16_t input = 0, int limit = 200) {
    for (int i = 0; i < limit && scene.phase != phase; ++i) scene.advance(input);
    ASSERT_EQ(scene.phase, phase);
}

std::string payload_text(const Event& e) { return std::string(e.payload.begin(), e.payload.end()); }

// One line per event, except that a render's drawing events become one counting line and a
// fade's tones one line with every tone.
std::string transcript(const std::vector<Event>& events) {
    std::string out;
    char line[160];
    for (std::size_t i = 0; i < events.size();) {
        const Event& e = events[i];
        if (e.kind == Kind::name || e.kind == Kind::gaiji || e.kind == Kind::sprite) {
            int counts[3] = {};
            for (; i < events.size() &&
                   (events[i].kind == Kind::name || events[i].kind == Kind::gaiji || events[i].kind == Kind::sprite);
                 ++i)
                ++counts[events[i].kind == Kind::name ? 0 : events[i].kind == Kind::gaiji ? 1 : 2];
            std::snprintf(line, sizeof line, "%04d draw names %d gaiji %d sprites %d\n", e.frame, counts[0], counts[1],
                          counts[2]);
            out += line;
            continue;
        }
        if (e.kind == Kind::tone && i + 1 < events.size() && events[i + 1].kind == Kind::vsync) {
            std::snprintf(line, sizeof line, "%04d-", e.frame);
            std::string tones;
            int last = e.frame;
            for (; i < events.size() && events[i].kind == Kind::tone; ++i) {
                tones += " " + std::to_string(events[i].a);
                last = events[i].frame;
                if (i + 1 < events.size() && events[i + 1].kind == Kind::vsync) ++i;
            }
            std::snprintf(line + 5, sizeof line - 5, "%04d tones", last);
            out += line + tones + "\n";
            continue;
        }
        std::snprintf(line, sizeof line, "%04d %s %d %d %d %d", e.frame, std::string(kind_name(e.kind)).c_str(), e.a,
                      e.b, e.c, e.d);
        out += line;
        if (e.kind == Kind::song || e.kind == Kind::load) out += " " + payload_text(e);
        if (e.kind == Kind::file && !e.payload.empty()) out += " [" + std::to_string(e.payload.size()) + " bytes]";
        out += "\n";
        ++i;
    }
    return out;
}

TEST(RankingScene, KindNames) {
    const char* names[] = {"sound",   "song",    "fade", "vsync",  "tone", "poll", "delay", "file",  "load",
                           "palette", "picture", "free", "access", "copy", "name", "gaiji", "sprite"};
    for (std::uint32_t k = 0; k < kind_count; ++k) EXPECT_EQ(kind_name(static_cast<Kind>(k)), names[k]);
}

// Opens at difficulty 1, steps left and right, then leaves with the key held for three refreshes.
TEST(RankingScene, GoldenOpenBrowseAndLeave) {
    Ranking run;
    Scene scene = run.scene(1);
    run_until(scene, Phase::browsing);
    scene.advance(key_left);  // polled
    scene.advance(0);         // acts on it
    EXPECT_EQ(run.scores.rank, 0);
    run_until(scene, Phase::browsing);
    scene.advance(key_right);
    scene.advance(0);
    EXPECT_EQ(run.scores.rank, 1);
    run_until(scene, Phase::browsing);
    scene.advance(0x0020);
    for (int i = 0; i < 40; ++i) scene.advance(0x0020);  // leave, fade out and in with the key held
    EXPECT_EQ(scene.phase, Phase::release);
    scene.advance(0x0020);
    scene.advance(0x0020);
    EXPECT_EQ(scene.phase, Phase::release);
    EXPECT_EQ(run.of(Kind::song).size(), 1u);  // only "name" so far
    scene.advance(0);                          // the word 0 is polled ...
    EXPECT_EQ(scene.phase, Phase::release);
    scene.advance(0);  // ... and acted on
    EXPECT_EQ(scene.phase, Phase::done);
    const std::string message = vesk::test::compare_golden("op/golden/ranking_browse.txt", transcript(run.events));
    EXPECT_TRUE(message.empty()) << message;
    const Event& last = run.events.back();
    EXPECT_EQ(last.kind, Kind::sound);
    EXPECT_EQ(payload_text(run.events[run.events.size() - 2]), "op");

    // Done: nothing more is counted or emitted.
    const auto count = run.events.size();
    const auto frame = scene.frame;
    scene.advance(0x0020);
    EXPECT_EQ(run.events.size(), count);
    EXPECT_EQ(scene.frame, frame);
}

TEST(RankingScene, FadesShowTheirTonesInEighteenRefreshes) {
    Ranking run;
    Scene scene = run.scene(2);
    EXPECT_EQ(scene.tone, 100);
    std::vector<int> out;
    for (int i = 0; i < 18; ++i) {
        scene.advance(0);
        out.push_back(scene.tone);
    }
    std::vector<int> expected;
    for (int s = 0; s < 17; ++s) expected.push_back(100 - 6 * s);
    expected.push_back(0);
    EXPECT_EQ(out, expected);
    // The 18th refresh drew the ranking and began the fade-in at tone 0.
    EXPECT_EQ(scene.phase, Phase::fade_in);
    EXPECT_EQ(run.scores.rank, 2);
    EXPECT_EQ(run.of(Kind::load).size(), 1u);
    for (int s = 0; s < 18; ++s) {
        scene.advance(0);
        EXPECT_EQ(scene.tone, s == 17 ? 100 : 6 * s) << s;
    }
    EXPECT_EQ(scene.phase, Phase::browsing);
}

TEST(RankingScene, BrowsingEdges) {
    struct Case {
        const char* label;
        std::uint8_t rank;
        std::uint16_t keys;
        std::uint8_t after;
        Phase phase;
    };
    const Case cases[] = {
        {"left at 0 with right held goes right", 0, key_left | key_right, 1, Phase::right_in},
        {"right at 4 does nothing", 4, key_right, 4, Phase::browsing},
        {"left at 0 alone does nothing", 0, key_left, 0, Phase::browsing},
        {"left wins over right above 0", 2, key_left | key_right, 1, Phase::left_in},
        {"leaving wins over left", 2, key_left | 0x1000, 2, Phase::fade_out},
        {"right at 3", 3, key_right, 4, Phase::right_in},
    };
    for (const Case& c : cases) {
        Ranking run;
        Scene scene = run.scene(c.rank);
        run_until(scene, Phase::browsing);
        scene.advance(c.keys);
        scene.advance(0);
        EXPECT_EQ(run.scores.rank, c.after) << c.label;
        EXPECT_EQ(scene.phase, c.phase) << c.label;
    }
}

TEST(RankingScene, KeyHeldAtOpeningActsOneRefreshAfterItsPoll) {
    Ranking run;
    Scene scene = run.scene(1);
    for (int i = 0; i < 36; ++i) scene.advance(key_right);
    EXPECT_EQ(scene.phase, Phase::browsing);
    EXPECT_EQ(scene.polled, key_right);  // read by the last fade refresh, not yet acted on
    EXPECT_EQ(run.scores.rank, 1);
    scene.advance(0);
    EXPECT_EQ(run.scores.rank, 2);
}

TEST(RankingScene, RightPolledBeforeALeftStepStepsRightAfterTheFadeIn) {
    Ranking run;
    Scene scene = run.scene(2);
    run_until(scene, Phase::browsing);
    scene.advance(key_left | key_right);
    scene.advance(0);
    EXPECT_EQ(run.scores.rank, 1);
    EXPECT_EQ(scene.phase, Phase::left_in);
    for (int i = 0; i < 17; ++i) scene.advance(0);
    EXPECT_EQ(scene.phase, Phase::left_in);
    scene.advance(0);  // the fade-in ends: the old right bit browses right at once
    EXPECT_EQ(run.scores.rank, 2);
    EXPECT_EQ(scene.phase, Phase::right_in);
}

TEST(RankingScene, EveryBrowseReadsTheFileAndReportsItsOperations) {
    Ranking run;
    const std::size_t before = run.file.operations.size();
    Scene scene = run.scene(1);
    run_until(scene, Phase::browsing);
    scene.advance(key_right);
    scene.advance(0);
    run_until(scene, Phase::browsing);
    scene.advance(key_left);
    scene.advance(0);
    // Three readings of seven operations each: exists, open, seek, read, seek, read, close.
    const auto files = run.of(Kind::file);
    ASSERT_EQ(files.size(), 21u);
    ASSERT_EQ(run.forwarded.size(), 21u);
    ASSERT_EQ(run.file.operations.size(), before + 21);
    const std::uint32_t kinds[] = {score_file::op_exists, score_file::op_open, score_file::op_seek, score_file::op_read,
                                   score_file::op_seek,   score_file::op_read, score_file::op_close};
    const std::uint32_t ranks[] = {1, 2, 1};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const score_file::Operation& op = run.file.operations[before + i];
        EXPECT_EQ(run.forwarded[i], op) << i;
        EXPECT_EQ(static_cast<std::uint32_t>(files[i].a), kinds[i % 7]) << i;
        EXPECT_EQ(static_cast<std::uint32_t>(files[i].b), op.first) << i;
        EXPECT_EQ(files[i].c, op.second) << i;
        EXPECT_EQ(files[i].payload, op.bytes) << i;
    }
    EXPECT_EQ(files[2].b, static_cast<std::int32_t>(196 * ranks[0]));
    EXPECT_EQ(files[9].b, static_cast<std::int32_t>(196 * ranks[1]));
    EXPECT_EQ(files[16].b, static_cast<std::int32_t>(196 * ranks[2]));
    EXPECT_EQ(run.random.count(), 0u);  // a good file is never written
}

// The drawing of one row, from the events of the render at the 18th refresh.
std::vector<Event> drawing_at(const Ranking& run, std::int32_t y) {
    std::vector<Event> row;
    for (const Event& e : run.events)
        if (e.frame == 18 && (e.kind == Kind::name || e.kind == Kind::gaiji || e.kind == Kind::sprite) &&
            (e.b == y || e.b == y + 2))
            row.push_back(e);
    return row;
}

TEST(RankingScene, RenderDrawsNamesScoresStagesAndTheLabel) {
    auto sections = ranked_sections();
    // Row 0 of character 0 at Hard: 12 in the top byte, stage mark 255.
    ScoreSectionSpec& hard = sections[section_index(0, 2)];
    hard.rows[0].score = {1, 2, 3, 4, 5, 6, 7, 12};
    hard.rows[0].stage = 255;
    hard.rows[3].stage = 0xE9;
    Ranking run(sections);
    Scene scene = run.scene(2);
    for (int i = 0; i < 18; ++i) scene.advance(0);

    // Pages 1 then 0 get the picture first.
    std::vector<std::string> head;
    for (const Event& e : run.events)
        if (e.frame == 18 && (e.kind == Kind::access || e.kind == Kind::palette || e.kind == Kind::picture))
            head.push_back(std::string(kind_name(e.kind)) + std::to_string(e.a));
    EXPECT_EQ(head, (std::vector<std::string>{"access1", "palette0", "picture0", "access0", "palette0", "picture0"}));

    const std::vector<Event> row0 = drawing_at(run, 96);
    std::vector<Event> expected = {
        {Kind::name, 18, 10, 98, 16, 14, {0xBB, 0xA2}},  {Kind::name, 18, 8, 96, 16, 7, {0xBB, 0xA2}},
        {Kind::name, 18, 322, 98, 16, 14, {0xB4, 0xA2}}, {Kind::name, 18, 320, 96, 16, 7, {0xB4, 0xA2}},
        {Kind::sprite, 18, 140, 96, 1, 0, {}},  // 12: the tens digit a cel to the left
        {Kind::sprite, 18, 156, 96, 2, 0, {}},           {Kind::sprite, 18, 464, 96, 0, 0, {}},
    };
    // Character 0: 1234567 under the top byte; character 1: 300000 as eight digits.
    const int low0[] = {7, 6, 5, 4, 3, 2, 1};
    const int low1[] = {0, 3, 0, 0, 0, 0, 0};
    for (int k = 1; k <= 7; ++k) {
        expected.push_back({Kind::sprite, 18, 156 + 16 * k, 96, low0[k - 1], 0, {}});
        expected.push_back({Kind::sprite, 18, 464 + 16 * k, 96, low1[k - 1], 0, {}});
    }
    const int stage1 = 0xA5;  // the default table's first stage mark
    expected.push_back({Kind::gaiji, 18, 294, 98, 239, 14, {}});
    expected.push_back({Kind::gaiji, 18, 292, 96, 239, 7, {}});
    expected.push_back({Kind::gaiji, 18, 602, 98, stage1, 14, {}});
    expected.push_back({Kind::gaiji, 18, 600, 96, stage1, 7, {}});
    EXPECT_EQ(row0, expected);

    // Later rows: y 112 + 16 j, the second colour, empty names drawn all the same.
    const std::vector<Event> row3 = drawing_at(run, 160);
    ASSERT_FALSE(row3.empty());
    EXPECT_EQ(row3[1].kind, Kind::name);
    EXPECT_EQ(row3[1].d, 2);
    EXPECT_EQ(row3[1].payload, (Bytes(8, 0xC4)));
    EXPECT_EQ(row3[row3.size() - 3].c, 0xE9);

    // The difficulty label closes the render.
    std::vector<Event> sprites;
    for (const Event& e : run.events)
        if (e.frame == 18 && e.kind == Kind::sprite && e.b == 376) sprites.push_back(e);
    EXPECT_EQ(sprites,
              (std::vector<Event>{{Kind::sprite, 18, 496, 376, 14, 0, {}}, {Kind::sprite, 18, 560, 376, 15, 0, {}}}));
}

TEST(RankingScene, Failures) {
    Ranking run;
    expect_throw_message<std::invalid_argument>([&] { run.scene(5); }, "OP configured ranking");
    EXPECT_TRUE(run.events.empty());

    Scene scene = run.scene(0);
    run_until(scene, Phase::browsing);
    expect_throw_message<std::logic_error>([&] { scene.after_fade(0); }, "OP ranking fade phase");

    // The recreation path leaves the second section as ten decodings of whatever it held; a
    // section that decodes to itself without a zero byte then reaches the name check. A loaded
    // file never takes that path once OP's reading has repaired it.
    Ranking missing;
    missing.file = File{};
    missing.scores = op_score::State{};
    missing.scores.sections[1].fill(0x01);
    missing.scores.sections[1][0] = 0;     // k1
    missing.scores.sections[1][1] = 0x20;  // k2: rotated 0x01, so every byte stays 0x01
    Scene broken = missing.scene(0);
    for (int i = 0; i < 17; ++i) broken.advance(0);
    expect_throw_message<std::invalid_argument>([&] { broken.advance(0); }, "OP name lacks terminator in section");
    EXPECT_EQ(missing.random.count(), 20u);
}

TEST(RankingScene, WithoutSinksItRunsTheSame) {
    Ranking with;
    Scene a = with.scene(3);
    Ranking without;
    Scene b(without.scores, without.file, 3, without.random.source(), {}, {});
    const std::uint16_t inputs[] = {0, key_left, 0, key_right, 0x2000};
    for (int i = 0; i < 200; ++i) {
        const std::uint16_t input = inputs[(i / 40) % 5];
        a.advance(input);
        b.advance(input);
        ASSERT_EQ(a.phase, b.phase) << i;
        ASSERT_EQ(a.tone, b.tone) << i;
        ASSERT_EQ(with.scores, without.scores) << i;
    }
    EXPECT_EQ(with.file.operations, without.file.operations);
}

}  // namespace
}  // namespace vesk::portable::op_ranking
