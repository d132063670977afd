/*
 * Builds and checks the MAIN and stage sprite banks and fills the 256-entry pattern bank that
 * sprite numbers 128..255 index. Construction parses every sheet in the member initializers first,
 * then checks geometry with `require_view`, so a parser's exception precedes any geometry message.
 * `install_stage`, `clean_stage` and `load_dialog_sprites` share `pattern_count` and `append`,
 * which point bank entries at sheets owned by `MainSprites`, the installed `StageSprites` or
 * `dialog_sheets`. The free `*_resources_valid` functions only read the bank, the released CDG
 * flags and `BankFacts`, and compare them against fixed entry layouts.
 */
#include "frontend/view_banks.hpp"

#include "frontend/view_frame.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vesk::portable {

namespace {

// The palette is 48 bytes (16 entries of R, G, B) at offsets 6..53 of the MPN file.
constexpr std::size_t kMpnPaletteStart = 6;
constexpr std::size_t kMpnPaletteEnd = 54;  // one past the 48 palette bytes
constexpr std::size_t kBbBytes = 2048;

// Compares the cel count and the cel width and height together; any one differing fails.
bool sheet_shape(const sprite::Sheet& sheet, std::uint32_t count, std::uint32_t width, std::uint32_t height) {
    return sheet.count == count && sheet.width == width && sheet.height == height;
}

bool single_image(const CdgSheet& sheet, std::uint32_t width, std::uint32_t height) {
    return sheet.width == width && sheet.height == height && sheet.count == 1;
}

// The cel count and cel size of the sheet bank entry `entry` points into.
bool entry_sheet(const MainSprites& sprites, std::uint32_t entry, std::uint32_t count, std::uint32_t width,
                 std::uint32_t height) {
    const sprite::Sheet* sheet = sprites.patterns[entry].sheet;
    return sheet != nullptr && sheet_shape(*sheet, count, width, height);
}

// Entries first..last - 1 all hold a sheet (filled) or all hold none.
bool entries_filled(const MainSprites& sprites, std::uint32_t first, std::uint32_t last, bool filled) {
    for (std::uint32_t k = first; k < last; ++k)
        if ((sprites.patterns[k].sheet != nullptr) != filled) return false;
    return true;
}

// Unlike `entries_filled`, `last` is inclusive here: slots_released(s, 1, 31, true) covers slots 1
// through 31.
bool slots_released(const MainSprites& sprites, std::uint32_t first, std::uint32_t last, bool released) {
    for (std::uint32_t k = first; k <= last; ++k)
        if (sprites.released[k] != released) return false;
    return true;
}

// Indexed by n - 1, so n must already be 1..6; the constructor checks this before its first call.
// For example n = 3 gives counts[2] = 28.
std::uint32_t stage_bft_cels(std::uint32_t n) {
    static constexpr std::uint32_t counts[] = {18, 16, 28, 12, 16, 24};
    return counts[n - 1];
}

std::uint32_t stage_tiles(std::uint32_t n) {
    static constexpr std::uint32_t counts[] = {75, 84, 89, 84, 14, 64};
    return counts[n - 1];
}

// The default branch serves n = 6 only, since n is limited to 1..6 before this runs.
bool stage_backdrop_fits(const CdgSheet& backdrop, std::uint32_t n) {
    switch (n) {
    case 1:
    case 2: return single_image(backdrop, 384, 112);
    case 3: return single_image(backdrop, 256, 256);
    case 4:
    case 5: return single_image(backdrop, 288, 256);
    default: return single_image(backdrop, 384, 192);
    }
}

// Size and layout are checked first for every stage; only the portrait count depends on n.
bool stage_portrait_fits(const CdgSheet& portrait, std::uint32_t n) {
    if (portrait.width != 128 || portrait.height != 128 || portrait.layout != CdgSheet::kAlphaColor) return false;
    switch (n) {
    case 3: return portrait.count == 3 || portrait.count == 4;
    case 5: return portrait.count == 2;
    case 6: return portrait.count == 1;
    default: return portrait.count == 4;
    }
}

}  // namespace

std::array<std::uint8_t, 48> mpn_palette(const Bytes& mpn) {
    // Both the length and the "MPTN" tag are checked before the copy reads bytes [6, 54).
    require_view(mpn.size() >= kMpnPaletteEnd && std::memcmp(mpn.data(), "MPTN", 4) == 0, "invalid MPN palette header");
    std::array<std::uint8_t, 48> palette{};
    std::copy(mpn.begin() + kMpnPaletteStart, mpn.begin() + kMpnPaletteEnd, palette.begin());
    return palette;
}

// --- StageSprites ---

StageSprites::StageSprites(const StageAssets& bundle, std::uint32_t n)
    : assets(bundle),
      number(n),
      sheet(assets.bft),
      backdrop(assets.bk_cdg),
      portrait(assets.bss_cd2),
      tiles(assets.mpn),
      background(assets.map, assets.std_program) {
    // The member initializers above have already parsed every file, so parser errors come before
    // this check.
    require_view(n >= 1 && n <= 6, "unsupported stage resource identity");
    if (n == 4 || n == 5) require_view(assets.bmt.empty(), "Stage5/6 must not append a BMT bank");
    if (n == 4) stars = std::make_unique<stage5::StarPlane>(assets.cdg);
    if (n == 5 || n == 6) require_view(assets.cdg.empty(), "Stage6 has null stage render/invalidate callbacks");
    if (n == 6) require_view(assets.bmt.empty(), "Stage5/6 must not append a BMT bank");
    if (n <= 3) bmt = std::make_unique<sprite::Sheet>(assets.bmt);

    require_view(sheet_shape(sheet, stage_bft_cels(n), 32, 32), "stage BFT append contract changed");
    static constexpr std::uint32_t bmt_cels[] = {16, 4, 8};
    // bmt_cels is indexed by n - 1 for n = 1..3 only; stages 4..6 must have a palette in the BFT
    // instead.
    const bool palette_ok =
        n <= 3 ? sheet_shape(*bmt, bmt_cels[n - 1], 64, 64) && bmt->has_palette : sheet.has_palette;
    require_view(palette_ok, "stage palette/BMT append contract changed");
    // The tile count must match the table exactly, and the map may use no tile at or above it.
    require_view(tiles.count == stage_tiles(n) && background.tile_limit <= tiles.count,
                 "stage MAP references absent MPN tile");
    require_view(stage_backdrop_fits(backdrop, n) && assets.bb.size() == kBbBytes && stage_portrait_fits(portrait, n),
                 "stage backdrop/portrait contract changed");
    require_view(!assets.dialogs[0].empty() && !assets.dialogs[1].empty(), "Stage2 dialog script missing");
}

// --- MainSprites ---

MainSprites::MainSprites(const MainAssets& a)
    : player_sheets{sprite::Sheet(a.pavo_bft), sprite::Sheet(a.kess_bft)},
      sheet16(a.pavo16_bft),
      stage1_sheet(a.stage0_bft),
      stage1_bmt(a.stage0_bmt),
      sheet32(a.pavo32_bft),
      sheetd(a.pavod_bft),
      number_font(a.main_exe),
      stage1_backdrop_bytes(a.stage0_bk_cdg),
      stage1_bb(a.stage0_bb),
      stage1_backdrop(stage1_backdrop_bytes),
      stage1_dialogs(a.stage0_dialogs),
      stage1_face_files(a.kao_sheets),
      stage1_portrait_bytes(a.stage0_bss_cd2),
      gaiji_font(a.gameft_bft),
      stage1_faces{CdgSheet(stage1_face_files[0]), CdgSheet(stage1_face_files[1])},
      stage1_portrait(stage1_portrait_bytes),
      font(a.font),
      titles(a.txt_bb, a.txt2_bb),
      named_sheets(a.stage_bitmaps),
      stage_program(a.stage0_std),
      stage1_tiles{stage::TileImages(a.stage0_mpn), stage::TileImages(a.stage0_mpn2)},
      background(a.stage0_map, a.stage0_std) {
    // Both characters' tile files must cover every tile the shared stage-1 map uses.
    require_view(stage1_tiles[0].count >= background.tile_limit && stage1_tiles[1].count >= background.tile_limit,
                 "MAP references absent MPN tile");
    require_view(stage1_sheet.count == 12 && sheet_shape(stage1_bmt, 12, 64, 32) && stage1_bmt.has_palette,
                 "Stage 1 BFNT append contract changed");
    // One bomb graphics record per player character, index c = 0 and 1.
    for (std::size_t c = 0; c < 2; ++c)
        bomb_graphics[c] = std::make_unique<bomb::Graphics>(a.bb_bitmaps[c], a.bb_sheets[c], a.pavo16_bft);
    palette_image.palette = mpn_palette(a.stage0_mpn);
    // Appending from entry 128: ST00.BFT's 12 cels go to 128..139 and ST00.BMT's 12 to 140..151.
    pattern_count = kStageEntries;
    append(stage1_sheet);
    append(stage1_bmt);
    // These checks follow the appends; a failure throws out of the constructor, so the filled
    // entries never outlive it.
    require_view(sheet_shape(sheetd, 1, 48, 48) && single_image(stage1_backdrop, 384, 128) &&
                     stage1_bb.size() == kBbBytes,
                 "Caddel resource geometry changed");
    bool player_ok = true;
    for (const sprite::Sheet& sheet : player_sheets)
        player_ok = player_ok && sheet.width == 32 && sheet.height == 48 && sheet.count > 2;
    require_view(player_ok && sheet_shape(sheet16, 100, 16, 16) && sheet_shape(sheet32, 24, 32, 32),
                 "MAIN sprite resource geometry changed");
}

void MainSprites::append(const sprite::Sheet& sheet) {
    // No bound is checked here; each caller has checked that pattern_count + sheet.count <= 256.
    // Each entry stores the sheet's address, so the sheet must stay put while referenced.
    for (std::uint32_t cel = 0; cel < sheet.count; ++cel) patterns[pattern_count++] = PatternEntry{&sheet, cel};
}

void MainSprites::empty_stage_entries() {
    // Entries are emptied before `dialog_sheets` is cleared, so no entry is left pointing at a
    // freed sheet.
    std::fill(patterns.begin() + kStageEntries, patterns.end(), PatternEntry{});
    dialog_sheets.clear();
    pattern_count = kStageEntries;
}

void MainSprites::clean_stage() { empty_stage_entries(); }

void MainSprites::install_stage(std::unique_ptr<StageSprites> installed) {
    // Everything that can refuse comes first, so that a refusal leaves the banks as they were.
    require_view(installed != nullptr, "missing stage bank");
    const std::array<std::uint8_t, 48> palette = mpn_palette(installed->assets.mpn);
    // Summed in 64 bits and compared against the 128 stage entries; for n = 3 it is 28 + 8 = 36.
    const std::uint64_t cels = std::uint64_t{installed->sheet.count} + (installed->bmt ? installed->bmt->count : 0);
    require_view(cels <= kBankEntries - kStageEntries, "stage sprite bank overflow");

    // From here on nothing checked by `require_view` can fail, so the banks change only after
    // every refusal point.
    empty_stage_entries();
    loaded_faces.reset();
    loaded_backdrop.reset();
    released.fill(false);
    palette_image.palette = palette;
    // The background is moved out while `installed` still owns the stage; afterwards
    // `stage->background` is in a moved-from state.
    background = std::move(installed->background);
    // Replacing `stage` frees the previous stage's sheets, which is only sound because entries
    // 128..255 were emptied above.
    stage = std::move(installed);
    append(stage->sheet);
    if (stage->bmt) append(*stage->bmt);
}

bool MainSprites::load_dialog_sprites(std::string name) {
    // Only ASCII a..z are upper-cased; other bytes pass unchanged into the map look-up.
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto file = named_sheets.find(name);
    require_view(file != named_sheets.end(), "dialog references absent sprite file");
    auto sheet = std::make_unique<sprite::Sheet>(file->second);
    // Checked before any entry changes; for example pattern_count 140 with a 120-cel sheet gives
    // 260 > 256 and is refused.
    require_view(std::uint64_t{pattern_count} + sheet->count <= kBankEntries, "dialog sprite bank overflow");
    dialog_sheets.reserve(dialog_sheets.size() + 1);  // the push below cannot fail after the append

    append(*sheet);
    if (sheet->has_palette) palette_image.palette = sheet->palette;
    // Read before the move, because `sheet` is null once pushed into `dialog_sheets`.
    const bool has_palette = sheet->has_palette;
    dialog_sheets.push_back(std::move(sheet));
    return has_palette;
}

const CdgSheet& MainSprites::boss_backdrop() const {
    // The released check comes first, so slot 16 being released fails even when a backdrop was
    // loaded.
    require_view(!released[kBackdropSlot], "released CDG handle used");
    if (loaded_backdrop) return loaded_backdrop->sheet();
    if (stage) return stage->backdrop;
    return stage1_backdrop;
}

const CdgSheet& MainSprites::boss_faces() const {
    if (loaded_faces) return loaded_faces->sheet();
    if (stage) return stage->portrait;
    return stage1_portrait;
}

// `make_unique` parses the copy before the assignment, so a parse failure keeps the previous
// sheet.
void MainSprites::load_faces(const Bytes& file) { loaded_faces = std::make_unique<LoadedCdg>(file); }

void MainSprites::load_backdrop(const Bytes& file) { loaded_backdrop = std::make_unique<LoadedCdg>(file); }

// --- Resource checks ---

bool stage4_battle_resources_valid(const MainSprites& s, const BankFacts& facts) {
    switch (facts.playchar) {
    case application::Playchar::tarin:
        // Tarin: 8 cels of 64x64 at 128..135 and 4 of 32x32 at 136..139 give 140 entries; Kessla's
        // 12 + 8 give 148.
        return s.pattern_count == 140 && entry_sheet(s, 128, 8, 64, 64) && entry_sheet(s, 136, 4, 32, 32);
    case application::Playchar::kessla:
        return s.pattern_count == 148 && entry_sheet(s, 128, 12, 64, 64) && entry_sheet(s, 140, 8, 32, 32);
    }
    // Reached only for a Playchar value outside the two cases.
    return false;
}

bool stage5_battle_resources_valid(const MainSprites& s, const BankFacts&) {
    // 128 + 1 sheet cel + 8 cels of 48x96 = 137 entries.
    return s.pattern_count == 137 && entry_sheet(s, 128, 1, 64, 64) && entry_sheet(s, 129, 8, 48, 96);
}

bool stage6_battle_resources_valid(const MainSprites& s, const BankFacts&) {
    // Sheets start at 128 (8), 136 (6), 142, 150, 158, 166, 174 (8 each) and 182 (8), ending at
    // entry 189, so 190 entries.
    if (s.pattern_count != 190) return false;
    for (const std::uint32_t entry : {128u, 142u, 150u, 158u, 166u, 174u})
        if (!entry_sheet(s, entry, 8, 48, 96)) return false;
    return entry_sheet(s, 136, 6, 48, 96) && entry_sheet(s, 182, 8, 32, 32) && slots_released(s, 1, 31, true);
}

bool vorlane_resources_valid(const MainSprites& s, const BankFacts& facts) {
    // Entries 128..137 must be filled and 138..255 empty, with CDG slots 2..7 released and 8..10
    // still held.
    return s.stage && facts.main_stage == 6 && s.pattern_count == 138 && facts.extra_dialogs_finished == 1 &&
           facts.extra_dialog_done[0] && s.boss_faces().count == 3 && !s.released[0] &&
           entries_filled(s, 128, 138, true) && entries_filled(s, 138, 256, false) && slots_released(s, 2, 7, true) &&
           slots_released(s, 8, 10, false);
}

bool sorlane_resources_valid(const MainSprites& s, const BankFacts& facts) {
    if (!s.stage || facts.main_stage != 6 || s.pattern_count != 138 || facts.extra_dialogs_finished != 2 ||
        !facts.extra_dialog_done[1] || s.boss_faces().count != 1 || s.released[0] ||
        s.released[MainSprites::kBackdropSlot])
        return false;
    // Only the cel size is required here; the sheets' cel counts are not checked.
    for (std::uint32_t entry = 128; entry < 136; ++entry) {
        const sprite::Sheet* sheet = s.patterns[entry].sheet;
        if (sheet == nullptr || sheet->width != 48 || sheet->height != 96) return false;
    }
    const Bytes& bb = s.stage->assets.bb;
    // The four-iterator `std::equal` also requires the installed BB and `second_extra_bb` to have
    // the same length.
    return entries_filled(s, 136, 138, true) && entries_filled(s, 138, 256, false) && slots_released(s, 2, 7, true) &&
           !s.released[8] && slots_released(s, 9, 10, true) &&
           std::equal(bb.begin(), bb.end(), facts.second_extra_bb.begin(), facts.second_extra_bb.end());
}

bool extra_resources_valid(const MainSprites& s, const BankFacts& facts) {
    // The Extra stage must have neither a BMT nor a star plane and exactly 24 entries appended
    // (128..151).
    return s.stage && !s.stage->bmt && !s.stage->stars && s.pattern_count == 152 && facts.main_stage == 6 &&
           facts.resident_stage == 6 && entries_filled(s, 128, 152, true) && entries_filled(s, 152, 256, false) &&
           s.stage->portrait.count == 1;
}

const stage5::Stars& stage5_stars(const MainSprites& sprites) {
    // Only a stage built with n = 4 has `stars`; `star_field` itself exists on every stage.
    require_view(sprites.stage && sprites.stage->stars, "Stage5 stars are absent");
    return sprites.stage->star_field;
}

}  // namespace vesk::portable
