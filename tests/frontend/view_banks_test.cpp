/*
 * Tests the sprite banks built from the synthetic game's assets. MainSprites holds a table of 256
 * pattern entries, each naming a cel of some sheet, and StageSprites is the bank of one stage,
 * which install_stage puts into it. The tests build banks, check where each entry points, then
 * change the banks with install_stage, clean_stage, load_dialog_sprites, load_faces and
 * load_backdrop in the orders the dialogues use. Refused operations are checked against a
 * BankState snapshot that must stay unchanged. Every constructor message is tied to one mutated
 * asset that causes it. The last test builds each boss fight's bank and checks that exactly the
 * matching resource check holds.
 */
#include "frontend/view_banks.hpp"

#include "support/expect_throw.hpp"
#include "support/stage_writer.hpp"
#include "support/synthetic_assets.hpp"
#include "support/synthetic_game.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Playchar = vp::application::Playchar;

// Every test reads this one shared set of synthetic assets. Tests that need different files mutate
// a copy of it.
const vp::MainAssets& assets() { return vt::shared_main_assets(); }

// Returned as a unique_ptr, so each test owns one bank and the addresses the tests compare inside
// it stay fixed while the test runs.
std::unique_ptr<vp::MainSprites> main_sprites(const vp::MainAssets& a = assets()) {
    return std::make_unique<vp::MainSprites>(a);
}

// The bundle of stage resource number n as the refresh step hands it over: the stage-4 bundle of
// the character, and for n = 5 the backdrop of stage n = 4.
vp::StageAssets bundle(std::uint32_t n, Playchar playchar = Playchar::tarin) {
    const vp::MainAssets& a = assets();
    switch (n) {
    case 1: return a.stage1;
    case 2: return a.stage2;
    // Stage 3 has one bundle per character, indexed by the Playchar value. The later test shows
    // the two give portraits of 4 and 3 images.
    case 3: return a.stage3[static_cast<std::size_t>(playchar)];
    case 4: return a.stage4;
    case 5: {
        vp::StageAssets s = a.stage5;
        s.bk_cdg = a.stage4.bk_cdg;
        return s;
    }
    // Any other number, 0 and 7 included, gets stage6's bundle. A refusal for those numbers
    // therefore has to come from the number given to StageSprites, not from the files.
    default: return a.stage6;
    }
}

std::unique_ptr<vp::StageSprites> stage_sprites(std::uint32_t n, Playchar playchar = Playchar::tarin) {
    // n is given to StageSprites as well as used to pick the bundle, because the bank's rules
    // depend on it; for example, a BMT is refused for n = 4 to 6.
    return std::make_unique<vp::StageSprites>(bundle(n, playchar), n);
}

// Copies the 48 bytes at offsets 6..53 of a tile file, so a bank's palette can be compared with
// the palette of the tiles it came from. The file must hold at least 54 bytes.
std::array<std::uint8_t, 48> tile_palette(const vp::Bytes& mpn) {
    std::array<std::uint8_t, 48> palette{};
    std::copy(mpn.begin() + 6, mpn.begin() + 54, palette.begin());
    return palette;
}

// Everything a refused operation must leave as it was.
struct BankState {
    std::array<vp::PatternEntry, 256> patterns;
    std::uint32_t pattern_count;
    // Sheet addresses rather than copies, so a refused load that rebuilt or reordered the dialogue
    // sheets would show as a difference.
    std::vector<const vp::sprite::Sheet*> dialog_sheets;
    std::array<bool, 32> released;
    std::array<std::uint8_t, 48> palette;
    // The stage bank and the loaded sheets are compared by address: a refused call must not even
    // replace them with equal objects.
    const vp::StageSprites* stage;
    const vp::LoadedCdg* loaded_faces;
    const vp::LoadedCdg* loaded_backdrop;
    vp::stage::Background background;

    explicit BankState(const vp::MainSprites& s)
        : patterns(s.patterns),
          pattern_count(s.pattern_count),
          released(s.released),
          palette(s.palette()),
          stage(s.stage.get()),
          loaded_faces(s.loaded_faces.get()),
          loaded_backdrop(s.loaded_backdrop.get()),
          background(s.background) {
        // Only the address behind each dialogue sheet pointer is kept.
        for (const auto& sheet : s.dialog_sheets) dialog_sheets.push_back(sheet.get());
    }
    // The defaulted comparison checks every member, with the pointers compared by address.
    bool operator==(const BankState&) const = default;
};

// Every entry from `first` on points at the cels of `sheet` in order.
void expect_entries(const vp::MainSprites& s, std::uint32_t first, const vp::sprite::Sheet& sheet) {
    // Only the sheet's own count of entries is checked. The entries after them are left to
    // expect_empty.
    for (std::uint32_t cel = 0; cel < sheet.count; ++cel) {
        EXPECT_EQ(s.patterns[first + cel].sheet, &sheet) << first + cel;
        EXPECT_EQ(s.patterns[first + cel].cel, cel) << first + cel;
    }
}

void expect_empty(const vp::MainSprites& s, std::uint32_t first, std::uint32_t last) {
    // last is exclusive: the range is first..last-1.
    for (std::uint32_t k = first; k < last; ++k) EXPECT_EQ(s.patterns[k].sheet, nullptr) << k;
}

TEST(MainSprites, BuildsTheBanksOfTheSyntheticGame) {
    const auto s = main_sprites();
    // 128 empty entries, then 12 stage-1 sheet cels at 128 and 12 BMT cels at 140, making 152 in
    // all.
    EXPECT_EQ(s->pattern_count, 152u);
    expect_empty(*s, 0, 128);
    expect_entries(*s, 128, s->stage1_sheet);
    expect_entries(*s, 140, s->stage1_bmt);
    expect_empty(*s, 152, 256);
    EXPECT_TRUE(s->dialog_sheets.empty());

    // Right after construction, with no stage installed and no dialogue sheets, the palette is the
    // one in ST00's tile file.
    EXPECT_EQ(s->palette(), tile_palette(assets().stage0_mpn));
    EXPECT_EQ(s->palette_image.width, 0u);
    EXPECT_TRUE(s->palette_image.pixels.empty());
    EXPECT_EQ(s->released, (std::array<bool, 32>{}));
    EXPECT_EQ(s->stage.get(), nullptr);
    EXPECT_EQ(s->loaded_faces.get(), nullptr);
    EXPECT_EQ(s->loaded_backdrop.get(), nullptr);
    // No retained picture exists until one is retained, so both pages and the current page start
    // empty.
    EXPECT_FALSE(s->retained_valid);
    EXPECT_TRUE(s->retained_pages[0].empty() && s->retained_pages[1].empty() && s->retained_page.empty());
    EXPECT_EQ(s->stage_program, assets().stage0_std);
    EXPECT_EQ(s->background, vp::stage::Background(assets().stage0_map, assets().stage0_std));
    EXPECT_EQ(s->named_sheets, assets().stage_bitmaps);
    EXPECT_EQ(s->named_sheets.size(), 21u);
    EXPECT_FALSE(s->font.empty());
    EXPECT_EQ(s->stage1_dialogs, assets().stage0_dialogs);
    EXPECT_EQ(s->gaiji_font, assets().gameft_bft);
    ASSERT_TRUE(s->bomb_graphics[0] && s->bomb_graphics[1]);
    EXPECT_EQ(s->bomb_graphics[1]->bb(), assets().bb_bitmaps[1]);

    // Sprite numbers 3, 4..27 and 28..127 name these sheets.
    EXPECT_EQ(s->sheetd.count, 1u);
    EXPECT_EQ(s->sheet32.count, 24u);
    EXPECT_EQ(s->sheet16.count, 100u);
    // The counts are compared with a sheet parsed from the same file, so the test holds whatever
    // cel count the synthetic file has.
    EXPECT_EQ(s->player_sheets[1].count, vp::sprite::Sheet(assets().kess_bft).count);
    EXPECT_EQ(s->stage1_tiles[1].count, vp::stage::TileImages(assets().stage0_mpn2).count);

    // With no stage installed the stage-1 scenery serves the boss.
    EXPECT_EQ(&s->boss_backdrop(), &s->stage1_backdrop);
    EXPECT_EQ(&s->boss_faces(), &s->stage1_portrait);
    EXPECT_EQ(s->stage1_faces[0].count, 4u);

    // The sheets read the banks' own copies, not the assets.
    EXPECT_EQ(&s->stage1_backdrop.source(), &s->stage1_backdrop_bytes);
    // Each face sheet reads the bank's own copy of the file with the same index.
    EXPECT_EQ(&s->stage1_faces[1].source(), &s->stage1_face_files[1]);
}

TEST(MainSprites, WithoutAFontTheBanksHoldAnEmptyOne) {
    vp::MainAssets a = assets();
    a.font.clear();
    // Clearing the font must not make construction fail; the bank simply holds an empty font.
    EXPECT_TRUE(vp::MainSprites(a).font.empty());
}

TEST(MainSprites, EachConstructorMessageHasAFileThatCausesIt) {
    using Mutation = std::function<void(vp::MainAssets&)>;
    struct Case {
        const char* what;
        Mutation mutate;
        std::string message;
        bool runtime;  // std::runtime_error of the banks, else a parser's std::invalid_argument
    };
    // Builds a sheet file of n cels, each w by h, with or without a palette. Every runtime case
    // changes one property away from what the bank requires.
    const auto bfnt = [](std::uint32_t w, std::uint32_t h, std::uint32_t n, bool palette = false) {
        return vt::synthetic_bfnt("MUTATED", w, h, n, palette);
    };
    const Case cases[] = {
        {"ST10.MPN short of the map's tiles", [](auto& a) { a.stage0_mpn2 = vt::synthetic_mpn("ST10", 1); },
         "MAP references absent MPN tile", true},
        {"ST00.MPN short of the map's tiles", [](auto& a) { a.stage0_mpn = vt::synthetic_mpn("ST00", 1); },
         "MAP references absent MPN tile", true},
        {"ST00.BFT of 11 cels", [&](auto& a) { a.stage0_bft = bfnt(32, 32, 11); }, "Stage 1 BFNT append contract changed",
         true},
        {"ST00.BMT of 64x64", [&](auto& a) { a.stage0_bmt = bfnt(64, 64, 12, true); },
         "Stage 1 BFNT append contract changed", true},
        {"ST00.BMT without palette", [&](auto& a) { a.stage0_bmt = bfnt(64, 32, 12); },
         "Stage 1 BFNT append contract changed", true},
        {"PAVOD.BFT of two cels", [&](auto& a) { a.pavod_bft = bfnt(48, 48, 2); }, "Caddel resource geometry changed",
         true},
        {"ST00BK.CDG of 384x112", [](auto& a) { a.stage0_bk_cdg = vt::synthetic_cdg("X", 384, 112, 0, 1); },
         "Caddel resource geometry changed", true},
        {"ST00BK.CDG of two images", [](auto& a) { a.stage0_bk_cdg = vt::synthetic_cdg("X", 384, 128, 0, 2); },
         "Caddel resource geometry changed", true},
        {"ST00.BB of 2,047 bytes", [](auto& a) { a.stage0_bb.pop_back(); }, "Caddel resource geometry changed", true},
        {"KESS.BFT of two cels", [&](auto& a) { a.kess_bft = bfnt(32, 48, 2); }, "MAIN sprite resource geometry changed",
         true},
        {"PAVO.BFT of 32x32", [&](auto& a) { a.pavo_bft = bfnt(32, 32, 8); }, "MAIN sprite resource geometry changed",
         true},
        {"PAVO16.BFT of 101 cels", [&](auto& a) { a.pavo16_bft = bfnt(16, 16, 101); },
         "MAIN sprite resource geometry changed", true},
        {"PAVO32.BFT of 16x16", [&](auto& a) { a.pavo32_bft = bfnt(16, 16, 24); },
         "MAIN sprite resource geometry changed", true},
        // The parsers' own failures pass through.
        {"PAVO32.BFT not a sheet", [](auto& a) { a.pavo32_bft.assign(40, 0); }, "invalid BFNT sprite header", false},
        {"KAO1.CD2 cut short", [](auto& a) { a.kao_sheets[1].pop_back(); }, "CD2 file size disagrees with header",
         false},
        {"ST00.MPN not a tile file", [](auto& a) { a.stage0_mpn[0] = 'X'; }, "invalid MPN header", false},
        {"ST00.STD cut short", [](auto& a) { a.stage0_std.resize(3); }, "truncated STD extent", false},
        {"BB1.BB cut short", [](auto& a) { a.bb_bitmaps[1].pop_back(); }, "Bomb BB extent differs", false},
    };
    // Each case starts from a fresh copy of the shared assets, so a mutation does not leak into
    // the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vp::MainAssets a = assets();
        c.mutate(a);
        // runtime selects which exception type the case must raise: the bank's own
        // std::runtime_error, or a parser's std::invalid_argument passed through.
        if (c.runtime)
            vt::expect_throw_message<std::runtime_error>([&] { vp::MainSprites s(a); }, c.message);
        else
            vt::expect_throw_message<std::invalid_argument>([&] { vp::MainSprites s(a); }, c.message);
    }
}

TEST(StageSprites, BuildsEveryStageOfTheSyntheticGame) {
    // Twelve banks: each of the six stage numbers, built for both characters.
    for (std::uint32_t n = 1; n <= 6; ++n) {
        for (const Playchar playchar : {Playchar::tarin, Playchar::kessla}) {
            SCOPED_TRACE(n);
            const auto s = stage_sprites(n, playchar);
            EXPECT_EQ(s->number, n);
            // The bank keeps a copy of the bundle it was built from, and that copy must equal the
            // bundle.
            EXPECT_EQ(s->assets, bundle(n, playchar));
            // Only stages 1 to 3 carry a BMT bank, and only stage 4 carries a star file.
            EXPECT_EQ(s->bmt != nullptr, n <= 3);
            EXPECT_EQ(s->stars != nullptr, n == 4);
            // A fresh bank starts with the star-field rows, the carpet state, the retained mode
            // and the live band at these values whatever the stage.
            EXPECT_EQ(s->star_field.y, (std::array<std::int16_t, 3>{5120, 640, 3040}));
            EXPECT_TRUE(s->star_draws.empty());
            EXPECT_EQ(s->carpet, (vp::stage4::CarpetState{0, 0, 1}));
            EXPECT_EQ(s->retained_mode, 0u);
            EXPECT_EQ(s->live_band_row, 0u);
            EXPECT_EQ(s->live_band_rows, 0u);
            // The backdrop and portrait sheets read the bank's own asset copies, not the bundle
            // they were built from.
            EXPECT_EQ(&s->backdrop.source(), &s->assets.bk_cdg);
            EXPECT_EQ(&s->portrait.source(), &s->assets.bss_cd2);
        }
    }
    // Stage n = 3 takes its backdrop and faces from the character's bundle.
    EXPECT_EQ(stage_sprites(3, Playchar::tarin)->portrait.count, 4u);
    EXPECT_EQ(stage_sprites(3, Playchar::kessla)->portrait.count, 3u);
}

TEST(StageSprites, EachMessageHasABundleThatCausesIt) {
    using Mutation = std::function<void(vp::StageAssets&)>;
    struct Case {
        const char* what;
        std::uint32_t n;
        Mutation mutate;
        std::string message;
        bool runtime;
    };
    const auto bfnt = [](std::uint32_t w, std::uint32_t h, std::uint32_t n, bool palette) {
        return vt::synthetic_bfnt("MUTATED", w, h, n, palette);
    };
    // Leaves the bundle as it is, for the cases where only the stage number is wrong.
    const auto keep = [](vp::StageAssets&) {};
    // A map of stage n = 2 that also uses tile 90, beyond its 84 tiles.
    const auto far_tile = [](vp::StageAssets& s) {
        // Parses the map into sections, changes one cell and writes the map back, so only the tile
        // number is out of range while the tile file stays valid.
        std::vector<vp::stage::Section> sections = vp::stage::Background(s.map, s.std_program).sections;
        sections[0][0][0] = 90;
        s.map = vt::write_map(sections);
    };
    const Case cases[] = {
        {"stage 0", 0, keep, "unsupported stage resource identity", true},
        {"stage 7", 7, keep, "unsupported stage resource identity", true},
        {"BMT for n = 4", 4, [&](auto& s) { s.bmt = bfnt(64, 64, 4, true); }, "Stage5/6 must not append a BMT bank",
         true},
        {"BMT for n = 5", 5, [&](auto& s) { s.bmt = bfnt(64, 64, 4, true); }, "Stage5/6 must not append a BMT bank",
         true},
        {"BMT for n = 6", 6, [&](auto& s) { s.bmt = bfnt(64, 64, 4, true); }, "Stage5/6 must not append a BMT bank",
         true},
        {"star file for n = 5", 5, [](auto& s) { s.cdg = vt::synthetic_game().main.at("ST04.CDG"); },
         "Stage6 has null stage render/invalidate callbacks", true},
        {"star file for n = 6", 6, [](auto& s) { s.cdg = vt::synthetic_game().main.at("ST04.CDG"); },
         "Stage6 has null stage render/invalidate callbacks", true},
        {"star file of another size", 4, [](auto& s) { s.cdg = vt::synthetic_cdg("X", 96, 96, 0, 1); },
         "Stage5 star CDG geometry changed", false},
        {"BFT of 17 cels", 1, [&](auto& s) { s.bft = bfnt(32, 32, 17, false); }, "stage BFT append contract changed",
         true},
        {"BFT of 32x64", 6, [&](auto& s) { s.bft = bfnt(32, 64, 24, true); }, "stage BFT append contract changed", true},
        {"BMT of 15 cels", 1, [&](auto& s) { s.bmt = bfnt(64, 64, 15, true); },
         "stage palette/BMT append contract changed", true},
        {"BMT of 64x32", 3, [&](auto& s) { s.bmt = bfnt(64, 32, 8, true); }, "stage palette/BMT append contract changed",
         true},
        {"BMT without palette", 2, [&](auto& s) { s.bmt = bfnt(64, 64, 4, false); },
         "stage palette/BMT append contract changed", true},
        {"BFT without palette for n = 4", 4, [&](auto& s) { s.bft = bfnt(32, 32, 12, false); },
         "stage palette/BMT append contract changed", true},
        {"83 tiles", 2, [](auto& s) { s.mpn = vt::synthetic_mpn("ST02", 83); }, "stage MAP references absent MPN tile",
         true},
        {"85 tiles", 2, [](auto& s) { s.mpn = vt::synthetic_mpn("ST02", 85); }, "stage MAP references absent MPN tile",
         true},
        {"map beyond the tiles", 2, far_tile, "stage MAP references absent MPN tile", true},
        {"backdrop of 384x128", 1, [](auto& s) { s.bk_cdg = vt::synthetic_cdg("X", 384, 128, 0, 1); },
         "stage backdrop/portrait contract changed", true},
        {"backdrop of two images", 6, [](auto& s) { s.bk_cdg = vt::synthetic_cdg("X", 384, 192, 0, 2); },
         "stage backdrop/portrait contract changed", true},
        {"BB of 2,049 bytes", 4, [](auto& s) { s.bb.push_back(0); }, "stage backdrop/portrait contract changed", true},
        {"portraits of 3 images for n = 1", 1, [](auto& s) { s.bss_cd2 = vt::synthetic_cdg("X", 128, 128, 1, 3); },
         "stage backdrop/portrait contract changed", true},
        {"portraits of 2 images for n = 3", 3, [](auto& s) { s.bss_cd2 = vt::synthetic_cdg("X", 128, 128, 1, 2); },
         "stage backdrop/portrait contract changed", true},
        {"opaque portraits", 6, [](auto& s) { s.bss_cd2 = vt::synthetic_cdg("X", 128, 128, 0, 1); },
         "stage backdrop/portrait contract changed", true},
        {"portraits of 96x128", 5, [](auto& s) { s.bss_cd2 = vt::synthetic_cdg("X", 96, 128, 1, 2); },
         "stage backdrop/portrait contract changed", true},
        {"second dialogue missing", 2, [](auto& s) { s.dialogs[1].clear(); }, "Stage2 dialog script missing", true},
        {"first dialogue missing", 6, [](auto& s) { s.dialogs[0].clear(); }, "Stage2 dialog script missing", true},
        // The parsers' own failures pass through.
        {"BMT missing", 1, [](auto& s) { s.bmt.clear(); }, "invalid BFNT sprite header", false},
        {"no star file", 4, [](auto& s) { s.cdg.clear(); }, "Stage5 star CDG geometry changed", false},
        {"no backdrop", 5, [](auto& s) { s.bk_cdg.clear(); }, "short CD2 file", false},
        {"no program", 3, [](auto& s) { s.std_program.clear(); }, "truncated stage word", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Numbers outside 1..6 borrow the stage-1 bundle, so the failure comes from the number
        // alone.
        vp::StageAssets s = bundle(c.n >= 1 && c.n <= 6 ? c.n : 1);
        c.mutate(s);
        if (c.runtime)
            vt::expect_throw_message<std::runtime_error>([&] { vp::StageSprites bank(s, c.n); }, c.message);
        else
            vt::expect_throw_message<std::invalid_argument>([&] { vp::StageSprites bank(s, c.n); }, c.message);
    }
}

TEST(MainSprites, InstallStageReplacesTheStageBankAndPalette) {
    const auto s = main_sprites();
    // Sets up every piece of state install_stage is expected to reset: a dialogue sheet, two
    // released slots, loaded faces and a loaded backdrop.
    s->load_dialog_sprites("ST00.BB1");
    s->released[3] = s->released[16] = true;
    s->load_faces(assets().bss7_bss8[0]);
    s->load_backdrop(assets().stage6_bk2_cdg);

    // Stage n = 2: 16 BFT cels and 4 BMT cels.
    auto two = stage_sprites(2);
    // The raw address is taken before the move, to check that the bank keeps this very object.
    const vp::StageSprites* installed = two.get();
    // Built from the stage's assets before they move into the bank, as the background the install
    // must produce.
    const vp::stage::Background expected(installed->assets.map, installed->assets.std_program);
    s->install_stage(std::move(two));
    EXPECT_EQ(s->stage.get(), installed);
    // 128 + 16 BFT cels + 4 BMT cels = 148.
    EXPECT_EQ(s->pattern_count, 148u);
    expect_entries(*s, 128, installed->sheet);
    expect_entries(*s, 144, *installed->bmt);
    expect_empty(*s, 148, 256);
    expect_empty(*s, 0, 128);
    EXPECT_TRUE(s->dialog_sheets.empty());
    EXPECT_EQ(s->released, (std::array<bool, 32>{}));
    EXPECT_EQ(s->loaded_faces.get(), nullptr);
    EXPECT_EQ(s->loaded_backdrop.get(), nullptr);
    EXPECT_EQ(s->palette(), tile_palette(installed->assets.mpn));  // the BMT's palette is not taken
    EXPECT_NE(s->palette(), installed->bmt->palette);
    EXPECT_EQ(s->background, expected);
    EXPECT_EQ(&s->boss_backdrop(), &installed->backdrop);
    EXPECT_EQ(&s->boss_faces(), &installed->portrait);

    // The next stage replaces it: n = 4 has no BMT and takes its palette from the tiles too.
    s->install_stage(stage_sprites(4));
    // 128 + 12 BFT cels = 140, with no BMT after them.
    EXPECT_EQ(s->pattern_count, 140u);
    expect_entries(*s, 128, s->stage->sheet);
    expect_empty(*s, 140, 256);
    EXPECT_EQ(s->palette(), tile_palette(assets().stage4.mpn));

    s->install_stage(stage_sprites(1));
    EXPECT_EQ(s->pattern_count, 162u);  // 18 + 16
}

TEST(MainSprites, InstallStageRefusesBeforeChangingAnything) {
    const auto s = main_sprites();
    // Reaches a state with a dialogue sheet, a released slot and loaded faces. A completed install
    // would reset all three, so any partial install shows up in the snapshot.
    s->install_stage(stage_sprites(1));
    s->clean_stage();
    s->load_dialog_sprites("ST02.BB1");
    s->released[5] = true;
    s->load_faces(assets().bss7_bss8[1]);
    const BankState before(*s);

    using Mutation = std::function<void(vp::StageSprites&)>;
    // Each bad bank fails a different check. The first two break the palette header of the tile
    // file: a changed byte, or 53 bytes where 54 are read. The third has 129 cels for the 128 free
    // entries 128..255; stage 6 has no BMT to add to them.
    const std::pair<Mutation, std::string> cases[] = {
        {[](auto& st) { st.assets.mpn[3] = 'X'; }, "invalid MPN palette header"},
        {[](auto& st) { st.assets.mpn.resize(53); }, "invalid MPN palette header"},
        {[](auto& st) { st.sheet = vp::sprite::Sheet(vt::synthetic_bfnt("BIG", 8, 8, 129, false)); },
         "stage sprite bank overflow"},
    };
    for (const auto& [mutate, message] : cases) {
        SCOPED_TRACE(message);
        auto next = stage_sprites(6);
        mutate(*next);
        // next is captured by reference, so the move happens inside the call that throws.
        vt::expect_throw_message<std::runtime_error>([&, &next = next] { s->install_stage(std::move(next)); },
                                                     message);
        // The refusal must come before any part of the state changes.
        EXPECT_TRUE(BankState(*s) == before);
    }
    // A null bank is refused with its own message and also changes nothing.
    vt::expect_throw_message<std::runtime_error>([&] { s->install_stage(nullptr); }, "missing stage bank");
    EXPECT_TRUE(BankState(*s) == before);

    // 16 BMT cels and 112 BFT cels fill the bank to its last entry.
    auto full = stage_sprites(1);
    full->sheet = vp::sprite::Sheet(vt::synthetic_bfnt("BIG", 8, 8, 112, false));
    s->install_stage(std::move(full));
    // The fill is exact, one short of overflow, so the 129-cel case above overflows by exactly one
    // entry.
    EXPECT_EQ(s->pattern_count, 256u);
}

TEST(MainSprites, CleanStageEmptiesTheStageEntries) {
    const auto s = main_sprites();
    s->load_dialog_sprites("ST05.BB9");
    s->released[2] = true;
    s->clean_stage();
    // clean_stage drops the stage entries and the dialogue sheets and sets the count back to 128,
    // where the dialogue entries begin.
    EXPECT_EQ(s->pattern_count, 128u);
    expect_empty(*s, 0, 256);
    EXPECT_TRUE(s->dialog_sheets.empty());
    EXPECT_TRUE(s->released[2]);  // releases belong to the dialogue, not to the bank
}

TEST(MainSprites, LoadDialogSpritesFindsUpperCasedNamesAndTakesPalettes) {
    const auto s = main_sprites();
    s->clean_stage();
    const std::array<std::uint8_t, 48> stage_palette = s->palette();

    // "ST00.BB2" carries no palette: the MAIN palette stays.
    EXPECT_FALSE(s->load_dialog_sprites("st00.bb2"));
    EXPECT_EQ(s->palette(), stage_palette);
    ASSERT_EQ(s->dialog_sheets.size(), 1u);
    const vp::sprite::Sheet& second = *s->dialog_sheets[0];
    EXPECT_EQ(second.pixels, vp::sprite::Sheet(assets().stage_bitmaps.at("ST00.BB2")).pixels);
    // After clean_stage the count was 128, so this 8-cel sheet fills entries 128 to 135.
    EXPECT_EQ(s->pattern_count, 136u);
    expect_entries(*s, 128, second);

    // "ST00.BB1" does, and its palette becomes the MAIN palette.
    EXPECT_TRUE(s->load_dialog_sprites("St00.bB1"));
    const vp::sprite::Sheet& first = *s->dialog_sheets[1];
    EXPECT_TRUE(first.has_palette);
    EXPECT_EQ(s->palette(), first.palette);
    EXPECT_NE(s->palette(), stage_palette);
    // Four more cels, 136 to 139, appended after the first sheet.
    EXPECT_EQ(s->pattern_count, 140u);
    expect_entries(*s, 136, first);
    EXPECT_EQ(&*s->dialog_sheets[0], &second);  // the earlier sheet kept its address
}

// Loads files of the synthetic game from entry 128 up to 246.
void fill_to_246(vp::MainSprites& s) {
    s.clean_stage();
    for (const char* name : {"ST05.BB1", "ST05.BB2", "ST05.BB3", "ST05.BB4", "ST05.BB5", "ST05.BB6", "ST05.BB7",
                             "ST05.BB9", "ST03B21.BBT", "ST03B22.BBT", "ST00.BB1", "ST02.BB1", "ST03.BBT", "ST06.BB2",
                             "ST00.BB2", "ST06.BB3"})
        s.load_dialog_sprites(name);
    // The sixteen files must add up to 118 cels on top of clean_stage's 128.
    ASSERT_EQ(s.pattern_count, 246u);
}

TEST(MainSprites, LoadDialogSpritesOverflowsOnlyPastTheLastEntry) {
    // A 10-cel file at 246 fills entries 246 to 255.
    const auto fits = main_sprites();
    fill_to_246(*fits);
    fits->load_dialog_sprites("st06.bb1");
    EXPECT_EQ(fits->pattern_count, 256u);
    expect_entries(*fits, 246, *fits->dialog_sheets.back());

    // At 247 there are nine entries left: refused, and nothing changes.
    const auto full = main_sprites();
    fill_to_246(*full);
    // ST04.BB1 adds one cel, leaving nine free entries for the ten-cel ST06.BB1.
    full->load_dialog_sprites("ST04.BB1");
    ASSERT_EQ(full->pattern_count, 247u);
    const BankState before(*full);
    vt::expect_throw_message<std::runtime_error>([&] { full->load_dialog_sprites("ST06.BB1"); },
                                                 "dialog sprite bank overflow");
    EXPECT_TRUE(BankState(*full) == before);
    // A file that still fits goes on.
    full->load_dialog_sprites("ST06.BB3");
    EXPECT_EQ(full->pattern_count, 249u);
}

TEST(MainSprites, RefusedDialogSpritesChangeNothing) {
    const auto s = main_sprites();
    s->clean_stage();
    s->load_dialog_sprites("ST04.BB1");
    // Two extra named files reach the parser's checks: twenty zero bytes fail the header check,
    // and a valid sheet cut short by one byte fails the pixel check.
    s->named_sheets["BROKEN.BB"] = vp::Bytes(20, 0);
    s->named_sheets["CUT.BB"] = vt::synthetic_bfnt("CUT", 48, 96, 2, true);
    s->named_sheets["CUT.BB"].pop_back();
    const BankState before(*s);
    // Names are matched upper-cased but not trimmed, so a trailing space misses, as does an empty
    // name or a file absent from named_sheets.
    const std::pair<std::string, std::string> cases[] = {
        {"ST05.BB8", "dialog references absent sprite file"},
        {"ST04.BB1 ", "dialog references absent sprite file"},
        {"", "dialog references absent sprite file"},
        {"broken.bb", "invalid BFNT sprite header"},
        {"cut.bb", "truncated BFNT sprite pixels"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        // message_of returns the thrown text. The name is copied into the capture.
        EXPECT_EQ(vt::message_of([&, name = name] { s->load_dialog_sprites(name); }), message);
        EXPECT_TRUE(BankState(*s) == before);
    }
}

TEST(MainSprites, ManyLoadsReadBackTheirCels) {
    // Dialogue after dialogue appends, cleans and appends again; every entry must still read the
    // cels of the file it was loaded from while later sheets join the bank.
    const auto s = main_sprites();
    std::map<std::string, vp::sprite::Sheet> reference;
    // Reference sheets are parsed straight from each file, apart from the bank. names follows the
    // map's sorted order.
    for (const auto& [name, bytes] : assets().stage_bitmaps) reference.emplace(name, vp::sprite::Sheet(bytes));
    std::vector<std::string> names;
    for (const auto& entry : reference) names.push_back(entry.first);

    std::size_t next = 0;
    // Forty rounds cycle through the names, so the bank is cleaned and refilled with a changing
    // mix of sheets.
    for (int round = 0; round < 40; ++round) {
        s->clean_stage();
        std::vector<std::string> loaded;  // the file behind each entry from 128 on
        for (;;) {
            const std::string& name = names[next++ % names.size()];
            // A round stops at the first file that would overflow, so no load in the loop is
            // refused. next has already moved past that file, so the next round starts with the
            // one after it.
            if (s->pattern_count + reference.at(name).count > 256) break;
            s->load_dialog_sprites(name);
            for (std::uint32_t c = 0; c < reference.at(name).count; ++c) loaded.push_back(name);
        }
        ASSERT_EQ(s->pattern_count, 128 + loaded.size());
        for (std::uint32_t k = 128; k < s->pattern_count; ++k) {
            const vp::PatternEntry& e = s->patterns[k];
            const vp::sprite::Sheet& expected = reference.at(loaded[k - 128]);
            ASSERT_NE(e.sheet, nullptr);
            ASSERT_EQ(e.sheet->width, expected.width);
            ASSERT_EQ(e.sheet->height, expected.height);
            // Two pixels per byte: a cel holds width*height/2 packed bytes.
            const std::size_t cel_bytes = std::size_t{expected.width} * expected.height / 2;
            const std::uint8_t* got = e.sheet->packed_row(e.cel, 0);
            // Compares the cel's bytes with the same cel of the reference sheet, so an entry left
            // pointing at a sheet replaced or moved by a later load would not match.
            ASSERT_TRUE(std::equal(got, got + cel_bytes, expected.packed_row(e.cel, 0))) << k;
        }
    }
}

TEST(MainSprites, BossBackdropPrefersTheLoadedOneAndRefusesAReleasedSlot) {
    const auto s = main_sprites();
    s->install_stage(stage_sprites(6));
    // With no backdrop loaded, the installed stage's own backdrop serves the boss.
    EXPECT_EQ(&s->boss_backdrop(), &s->stage->backdrop);
    s->load_backdrop(assets().stage6_bk2_cdg);
    ASSERT_NE(s->loaded_backdrop, nullptr);
    EXPECT_EQ(&s->boss_backdrop(), &s->loaded_backdrop->sheet());
    EXPECT_EQ(s->loaded_backdrop->bytes(), assets().stage6_bk2_cdg);
    // Slot 16 is the one boss_backdrop looks at: releasing it makes the call throw, while
    // releasing its neighbours 15 and 17 has no effect.
    s->released[16] = true;
    vt::expect_throw_message<std::runtime_error>([&] { (void)s->boss_backdrop(); }, "released CDG handle used");
    s->released[16] = false;
    s->released[15] = s->released[17] = true;
    EXPECT_EQ(&s->boss_backdrop(), &s->loaded_backdrop->sheet());

    // A file that does not parse leaves the loaded sheets as they were.
    const vp::LoadedCdg* faces = nullptr;
    s->load_faces(assets().bss7_bss8[0]);
    faces = s->loaded_faces.get();
    // The first file of the pair gives three face images, the second one image.
    EXPECT_EQ(s->boss_faces().count, 3u);
    // A file that does not parse throws std::invalid_argument, and the faces loaded before stay in
    // place at the same address.
    EXPECT_THROW(s->load_faces(vp::Bytes(8, 0)), std::invalid_argument);
    EXPECT_EQ(s->loaded_faces.get(), faces);
    s->load_faces(assets().bss7_bss8[1]);
    EXPECT_EQ(s->boss_faces().count, 1u);
}

TEST(MainSprites, Stage5StarsNeedAStageWithAStarPlane) {
    const auto s = main_sprites();
    // Only a bank with stage 4 installed has a star field: a bank with no stage and one with stage
    // 3 are both refused.
    vt::expect_throw_message<std::runtime_error>([&] { (void)vp::stage5_stars(*s); }, "Stage5 stars are absent");
    s->install_stage(stage_sprites(3));
    vt::expect_throw_message<std::runtime_error>([&] { (void)vp::stage5_stars(*s); }, "Stage5 stars are absent");
    s->install_stage(stage_sprites(4));
    EXPECT_EQ(&vp::stage5_stars(*s), &s->stage->star_field);
    EXPECT_EQ(vp::stage5_stars(*s).y, (std::array<std::int16_t, 3>{5120, 640, 3040}));
}

// --- The six resource checks over bank states made the way the dialogues make them ---

enum Check { stage4, stage5, stage6, vorlane, sorlane, extra };
// Indexed by Check, so a failure names the check that disagreed.
constexpr const char* kCheckNames[] = {"stage4", "stage5", "stage6", "vorlane", "sorlane", "extra"};

// Runs all six checks on one state, in Check order.
std::array<bool, 6> checks(const vp::MainSprites& s, const vp::BankFacts& f) {
    return {vp::stage4_battle_resources_valid(s, f), vp::stage5_battle_resources_valid(s, f),
            vp::stage6_battle_resources_valid(s, f), vp::vorlane_resources_valid(s, f),
            vp::sorlane_resources_valid(s, f),       vp::extra_resources_valid(s, f)};
}

void load_all(vp::MainSprites& s, std::initializer_list<const char*> names) {
    // clean_stage first, so the dialogue entries start at 128 and hold exactly these files, in
    // this order.
    s.clean_stage();
    for (const char* name : names) s.load_dialog_sprites(name);
}

void release(vp::MainSprites& s, std::uint32_t first, std::uint32_t last, bool released = true) {
    // last is inclusive, unlike expect_empty's bound. The flag sets or clears the slots.
    for (std::uint32_t k = first; k <= last; ++k) s.released[k] = released;
}

// The Extra stage after its first dialogue: the bank of Vorlane, the first boss's faces loaded in
// slot 8, the stage picture back in slot 0.
void after_first_extra_dialogue(vp::MainSprites& s) {
    s.install_stage(stage_sprites(6));
    release(s, 31, 31);
    release(s, 0, 0);          // begin: release slot 0, faces into slot 2
    release(s, 2, 7, false);
    load_all(s, {"st06.bb1"});
    release(s, 2, 10);         // finish: release 2..10, BSS7 into 8, the picture into 0
    // The first boss's three-image faces, which the Vorlane check requires; the cases show that
    // the second boss's faces, or no loaded faces, make it fail.
    s.load_faces(assets().bss7_bss8[0]);
    release(s, 8, 10, false);
    release(s, 0, 0, false);
}

// ... and after the second: Sorlane's bank, the second boss's face, the second backdrop and BB.
void after_second_extra_dialogue(vp::MainSprites& s) {
    after_first_extra_dialogue(s);
    release(s, 0, 0);
    release(s, 2, 7, false);
    load_all(s, {"st06.bb2", "st06.bb3"});
    release(s, 2, 10);
    s.load_faces(assets().bss7_bss8[1]);
    release(s, 8, 8, false);
    release(s, 0, 0, false);
    release(s, 16, 16);
    // The stage's BB is emptied while the second backdrop loads, then replaced by the second Extra
    // BB. The Sorlane cases show that leaving the stage's own BB there fails the check.
    s.stage->assets.bb.clear();
    s.load_backdrop(assets().stage6_bk2_cdg);
    release(s, 16, 16, false);
    s.stage->assets.bb = assets().stage6_bb2;
}

TEST(ResourceChecks, HoldExactlyForTheBanksTheirFightsNeed) {
    using Build = std::function<void(vp::MainSprites&, vp::BankFacts&)>;
    struct Case {
        const char* state;
        Build build;
        std::vector<Check> valid;
    };
    // Facts for an Extra-stage state: main and resident stage 6, the number of finished Extra
    // dialogues, which of the two dialogues are done, and the second BB the Sorlane check compares
    // against.
    const auto extra_facts = [](vp::BankFacts& f, std::uint8_t finished, bool first, bool second) {
        f.main_stage = 6;
        f.resident_stage = 6;
        f.extra_dialogs_finished = finished;
        f.extra_dialog_done = {first, second};
        f.second_extra_bb = assets().stage6_bb2;
    };
    const auto vorlane_state = [&](vp::MainSprites& s, vp::BankFacts& f) {
        after_first_extra_dialogue(s);
        extra_facts(f, 1, true, false);
    };
    const auto sorlane_state = [&](vp::MainSprites& s, vp::BankFacts& f) {
        after_second_extra_dialogue(s);
        extra_facts(f, 2, true, true);
    };
    // Stage n = 5's bank with the eight ST05 sheets in order and slots 1..31 released, which the
    // stage6 check accepts.
    const auto stage6_state = [](vp::MainSprites& s, vp::BankFacts& f) {
        s.install_stage(stage_sprites(5));
        load_all(s, {"ST05.BB1", "ST05.BB2", "ST05.BB3", "ST05.BB4", "ST05.BB5", "ST05.BB6", "ST05.BB7", "ST05.BB9"});
        release(s, 1, 31);
        f.main_stage = 5;
    };
    const Case cases[] = {
        {"stage 1 as built", [](auto&, auto&) {}, {}},
        {"stage 1 boss bank", [](auto& s, auto&) { load_all(s, {"ST00.BB1", "ST00.BB2"}); }, {}},
        {"stage 4 bank of character 0",
         [](auto& s, auto& f) {
             s.install_stage(stage_sprites(3, Playchar::tarin));
             load_all(s, {"ST03.BBT", "ST03B.BBT"});
             f.main_stage = 3;
         },
         {stage4}},
        {"stage 4 bank of character 0 for character 1",
         [](auto& s, auto& f) {
             // A stage-4 bank built for character 0, judged with facts that name character 1: the
             // check must reject it.
             load_all(s, {"ST03.BBT", "ST03B.BBT"});
             f.playchar = Playchar::kessla;
         },
         {}},
        {"stage 4 bank of character 1",
         [](auto& s, auto& f) {
             s.install_stage(stage_sprites(3, Playchar::kessla));
             load_all(s, {"ST03B21.BBT", "ST03B22.BBT"});
             f.playchar = Playchar::kessla;
         },
         {stage4}},
        {"stage 4 bank of character 1 for character 0",
         [](auto& s, auto&) { load_all(s, {"ST03B21.BBT", "ST03B22.BBT"}); }, {}},
        {"stage 4 bank with its sheets swapped", [](auto& s, auto&) { load_all(s, {"ST03B.BBT", "ST03.BBT"}); }, {}},
        {"stage 4 bank of other cels", [](auto& s, auto&) { load_all(s, {"ST02.BB1", "ST06.BB3", "ST00.BB1"}); }, {}},
        {"stage 5 bank",
         [](auto& s, auto& f) {
             s.install_stage(stage_sprites(4));
             load_all(s, {"ST04.BB1", "ST04.BB2"});
             f.main_stage = 4;
         },
         {stage5}},
        {"stage 5 bank with a cel more",
         [](auto& s, auto&) { load_all(s, {"ST04.BB1", "ST04.BB2", "ST04.BB1"}); }, {}},
        {"stage 6 bank", stage6_state, {stage6}},
        {"stage 6 bank with slot 1 kept",
         [&](auto& s, auto& f) {
             stage6_state(s, f);
             // Keeping slot 1 alone, or slot 31 alone, is enough to fail the stage6 check.
             s.released[1] = false;
         },
         {}},
        {"stage 6 bank with slot 31 kept",
         [&](auto& s, auto& f) {
             stage6_state(s, f);
             s.released[31] = false;
         },
         {}},
        {"stage 6 bank in another order",
         [](auto& s, auto&) {
             // The same eight sheets as the accepted state but with the first two swapped, so the
             // order of the files counts as well as which files they are.
             load_all(s, {"ST05.BB2", "ST05.BB1", "ST05.BB3", "ST05.BB4", "ST05.BB5", "ST05.BB6", "ST05.BB7",
                          "ST05.BB9"});
             release(s, 1, 31);
         },
         {}},
        {"Extra stage installed",
         [&](auto& s, auto& f) {
             s.install_stage(stage_sprites(6));
             extra_facts(f, 0, false, false);
         },
         {extra}},
        {"Extra stage installed, resident stage 5",
         [&](auto& s, auto& f) {
             s.install_stage(stage_sprites(6));
             extra_facts(f, 0, false, false);
             // Everything else matches the accepted Extra state; only the resident stage differs.
             f.resident_stage = 5;
         },
         {}},
        {"Extra stage with one more sprite",
         [&](auto& s, auto& f) {
             s.install_stage(stage_sprites(6));
             // One extra cel in the bank is enough to fail the Extra check.
             s.load_dialog_sprites("ST04.BB1");
             extra_facts(f, 0, false, false);
         },
         {}},
        {"Extra checks over stage n = 5's bank",
         [&](auto& s, auto& f) {
             s.install_stage(stage_sprites(5));
             load_all(s, {"ST06.BB1"});
             extra_facts(f, 0, false, false);
         },
         {}},
        {"Vorlane bank", vorlane_state, {vorlane}},
        // Counting applied resource lists (two after a dialogue) would never let Vorlane start.
        {"Vorlane bank, count of lists applied",
         [&](auto& s, auto& f) {
             vorlane_state(s, f);
             f.extra_dialogs_finished = 2;
         },
         {}},
        {"Vorlane bank, dialogue not done",
         [&](auto& s, auto& f) {
             vorlane_state(s, f);
             f.extra_dialog_done[0] = false;
         },
         {}},
        {"Vorlane bank, main stage 5",
         [&](auto& s, auto& f) {
             vorlane_state(s, f);
             f.main_stage = 5;
         },
         {}},
        {"Vorlane bank, slot 0 released",
         [&](auto& s, auto& f) {
             vorlane_state(s, f);
             s.released[0] = true;
         },
         {}},
        {"Vorlane bank, slot 7 kept",
         [&](auto& s, auto& f) {
             vorlane_state(s, f);
             s.released[7] = false;
         },
         {}},
        {"Vorlane bank, slot 10 released",
         [&](auto& s, auto& f) {
             vorlane_state(s, f);
             s.released[10] = true;
         },
         {}},
        {"Vorlane bank, the second boss's face",
         [&](auto& s, auto& f) {
             vorlane_state(s, f);
             s.load_faces(assets().bss7_bss8[1]);
         },
         {}},
        {"Vorlane bank without loaded faces",
         [&](auto& s, auto& f) {
             vorlane_state(s, f);
             s.loaded_faces.reset();  // the stage's own portraits: one image
         },
         {}},
        {"Sorlane bank", sorlane_state, {sorlane}},
        {"Sorlane bank, count 3",
         [&](auto& s, auto& f) {
             sorlane_state(s, f);
             f.extra_dialogs_finished = 3;
         },
         {}},
        {"Sorlane bank, second dialogue not done",
         [&](auto& s, auto& f) {
             sorlane_state(s, f);
             f.extra_dialog_done[1] = false;
         },
         {}},
        {"Sorlane bank, backdrop slot released",
         [&](auto& s, auto& f) {
             sorlane_state(s, f);
             s.released[16] = true;
         },
         {}},
        {"Sorlane bank, slot 8 released",
         [&](auto& s, auto& f) {
             sorlane_state(s, f);
             s.released[8] = true;
         },
         {}},
        {"Sorlane bank, slot 9 kept",
         [&](auto& s, auto& f) {
             sorlane_state(s, f);
             s.released[9] = false;
         },
         {}},
        {"Sorlane bank, the stage's own BB",
         [&](auto& s, auto& f) {
             sorlane_state(s, f);
             s.stage->assets.bb = assets().stage6.bb;
         },
         {}},
        {"Sorlane bank, the first boss's faces",
         [&](auto& s, auto& f) {
             sorlane_state(s, f);
             s.load_faces(assets().bss7_bss8[0]);
         },
         {}},
        {"Sorlane bank with the sheets swapped",
         [&](auto& s, auto& f) {
             sorlane_state(s, f);
             load_all(s, {"st06.bb3", "st06.bb2"});
         },
         {}},
    };
    // The Sorlane cases rely on the two BB files differing; if they were equal, the case with the
    // stage's own BB could not fail.
    ASSERT_NE(assets().stage6_bb2, assets().stage6.bb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const auto s = main_sprites();
        // Default facts serve the cases that set none.
        vp::BankFacts facts;
        c.build(*s, facts);
        std::array<bool, 6> expected{};
        // Every check not listed must be false, so each case also shows that the other five checks
        // refuse that state.
        for (const Check k : c.valid) expected[k] = true;
        const std::array<bool, 6> got = checks(*s, facts);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(got[k], expected[k]) << kCheckNames[k];
    }
}

}  // namespace
