/*
 * Shows the stage title or the boss music title as a frame counter driven by update while mode is
 * 3 or 4. Frame 0 picks table rows and measures their byte lengths. The dissolve glyph then climbs
 * from 16 to 23 every four frames, and the text is written while the glyph is 22. At frame 192 the
 * text area is cleared and the glyph steps 0 to 15 on even frames; once it passes 15, mode returns
 * to 0. Each frame's Draw list goes to Graphics::raster, which turns tiles into pixels from the 24
 * glyph bitmaps.
 */
#include "main/hud_titles.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace vesk::portable::titles {

namespace {

// Titles of this game, in Shift-JIS. Row 0 of each table belongs to the first stage when played
// with the first character.
constexpr std::array<std::string_view, 8> kStageNames{{
    {"\x8C\x8E\x89\x65\x82\xC9\x97\x68\x82\xEA\x82\xE9\x8C\xC3\x82\xA2\x8E\xD0", 18},  // 0: 月影に揺れる古い社
    {"\x96\xB6\x82\xCC\x8C\xCE\x94\xC8\x81\x41\x96\xB0\x82\xE8\x82\xCC\x90\x58", 18},  // 1: 霧の湖畔、眠りの森
    {"\x90\xAF\x8D\x7E\x82\xE9\x8B\x75\x82\xCC\x90\xCE\x8F\xF4", 14},  // 2: 星降る丘の石畳
    {"\x95\x97\x96\xC2\x82\xE8\x82\xCC\x8C\x6B\x92\x4A", 12},  // 3: 風鳴りの渓谷
    {"\x8F\xC9\x8E\x71\x82\xCC\x96\xC0\x8B\x7B\x89\xF1\x98\x4C", 14},  // 4: 硝子の迷宮回廊
    {"\x96\xB2\x8C\xB6\x82\xCC\x93\x83\x82\xCC\x8D\xC5\x8F\xE3\x8A\x4B", 16},  // 5: 夢幻の塔の最上階
    {"\x8F\x49\x82\xED\x82\xE8\x82\xC8\x82\xAB\x96\xE9\x82\xCC\x92\xEB", 16},  // 6: 終わりなき夜の庭
    {"\x82\xB3\x82\xA9\x82\xB5\x82\xDC\x82\xCC\x8B\xF3\x82\xCC\x89\xCA\x82\xC4", 18},  // 7: さかしまの空の果て
}};
constexpr std::array<std::string_view, 17> kBgmNames{{
    {"\x8C\x8E\x89\xBA\x82\xCC\x8F\xAC\x8C\x61", 10},  // 0: 月下の小径
    {"\x92\xA9\x96\xB6\x82\xCC\x83\x8F\x83\x8B\x83\x63", 12},  // 1: 朝霧のワルツ
    {"\x8D\x67\x82\xA2\x95\x97\x8E\xD4\x82\xCC\x8E\xE5", 12},  // 2: 紅い風車の主
    {"\x90\x85\x8B\xBE\x82\xC9\x89\x66\x82\xE9\x90\xAF", 12},  // 3: 水鏡に映る星
    {"\x97\x78\x82\xE9\x8B\xE2\x82\xCC\x8C\xCF", 10},  // 4: 踊る銀の狐
    {"\x89\x93\x97\x8B\x82\xCC\x8D\x73\x90\x69\x8B\xC8", 12},  // 5: 遠雷の行進曲
    {"\x8D\xBB\x8E\x9E\x8C\x76\x82\xCC\x94\xD4\x90\x6C", 12},  // 6: 砂時計の番人
    {"\x8F\xC9\x8E\x71\x8D\xD7\x8D\x48\x82\xCC\x96\xB2", 12},  // 7: 硝子細工の夢
    {"\x97\x68\x82\xE8\xE2\xC4\x82\xCC\x96\x82\x8F\x97", 12},  // 8: 揺り籠の魔女
    {"\x97\x79\x82\xA9\x82\xC8\x82\xE9\x97\x86\x90\xF9\x8A\x4B\x92\x69", 16},  // 9: 遥かなる螺旋階段
    {"\x94\x92\x92\x8B\x82\xCC\x8C\xB6\x93\x94\x8B\x40", 12},  // 10: 白昼の幻灯機
    {"\x89\x69\x89\x93\x82\xF0\x92\xD4\x82\xE9\x8E\xD2", 12},  // 11: 永遠を綴る者
    {"\x82\xB3\x82\xE6\x82\xC8\x82\xE7\x8B\xE2\x89\xCD\x93\x53\x8B\xB4", 16},  // 12: さよなら銀河鉄橋
    {"\x96\xE9\x96\xBE\x82\xAF\x91\x4F\x82\xCC\x8E\x71\x8E\xE7\x89\x53", 16},  // 13: 夜明け前の子守唄
    {"\x93\x56\x8A\x57\x82\xCC\x8C\xFC\x82\xB1\x82\xA4\x91\xA4", 14},  // 14: 天蓋の向こう側
    {"\x96\x9C\x89\xD8\x8B\xBE\x82\xCC\x8F\x49\x8B\xC8", 12},  // 15: 万華鏡の終曲
    {"\x82\xE0\x82\xA4\x88\xEA\x90\x6C\x82\xCC\x97\x68\x82\xE8\xE2\xC4", 16},  // 16: もう一人の揺り籠
}};

constexpr std::uint16_t kWhite = 225;
constexpr std::uint16_t kYellow = 193;
constexpr std::size_t kGlyphBytes = 128;

// Stages 0 to 4 share a fixed line whose last byte is 0xA1 + stage; stages 5 and 6 have longer
// fixed lines placed at column 17 instead of 21. Any other stage throws.
std::string number_line(std::uint8_t stage) {
    if (stage <= 4) return {'\xBC', '\xBD', '\xAA', '\xB0', '\xAE', '\x02', static_cast<char>(0xA1 + stage)};
    if (stage == 5) return "\xAF\xB2\xB7\xAA\xB5\x02\xBC\xBD\xAA\xB0\xAE";
    if (stage == 6) return "\xAE\xC1\xBD\xBB\xAA\x02\xBC\xBD\xAA\xB0\xAE";
    throw std::out_of_range("stage title ID");
}

std::int16_t length_of(std::string_view row) { return static_cast<std::int16_t>(row.size()); }

std::uint16_t place_y(int base, std::int16_t display_line, bool scrolling) {
    if (!scrolling) return static_cast<std::uint16_t>(base);
    int y = base + display_line;
    if (y < 0) y += 400;
    else if (y > 399) y -= 400;
    return static_cast<std::uint16_t>(y);
}

// The stage title writes its number line on row 11 and its name on row 13, starting half the
// name's byte length left of column 28. Both kinds then write gaiji 3 and the music name on row
// 23: music length 12 puts the gaiji at 36 and the name at 39.
void write_text(const Snapshot& s, registration::TextPlane& plane, std::uint8_t stage, bool stage_title) {
    std::int16_t music_length = s.boss_music_length;
    if (stage_title) {
        const std::string_view name = stage_name(s.stage_title);
        const std::string line = number_line(stage);
        plane.put_string(stage <= 4 ? 21 : 17, 11, line, kYellow);
        plane.put_sjis(28 - s.stage_title_length / 2, 13, name, kWhite);
        music_length = s.stage_music_length;
    }
    const std::string_view music = bgm_name(s.music_title);
    plane.put(48 - music_length, 23, 3, kYellow);
    plane.put_sjis(51 - music_length, 23, music, kWhite);
}

// All tiles carry the current dissolve glyph. The number band on row 168 has seven tiles for
// stages 0 to 4 and eleven otherwise. The music band on row 360 has one colour-11 tile and
// colour-15 tiles up to x 399. The name band on row 200 is centred: name length 18 gives tiles
// from 144 to 272.
std::vector<Draw> tiles(const Snapshot& s, std::uint8_t stage, bool stage_title, std::int16_t display_line,
                        bool scrolling) {
    std::vector<Draw> out;
    const auto add = [&](int x, int base_y, std::uint8_t colour) {
        out.push_back({static_cast<std::uint16_t>(x), place_y(base_y, display_line, scrolling), s.dissolve, colour});
    };
    if (stage_title) {
        if (stage <= 4) for (int x = 160; x <= 256; x += 16) add(x, 168, 11);
        else for (int x = 128; x <= 288; x += 16) add(x, 168, 11);
    }
    const int m = stage_title ? s.stage_music_length : s.boss_music_length;
    add(376 - 8 * m, 360, 11);
    for (int x = 8 * (50 - m); x <= 399; x += 16) add(x, 360, 15);
    if (stage_title) {
        const int t = s.stage_title_length;
        const int half = t / 2;
        for (int x = 8 * (27 - half); x < 8 * (t - half + 27); x += 16) add(x, 200, 15);
    }
    return out;
}

}  // namespace

// Both files must be exactly 2048 bytes. All of TXT.BB (glyphs 0 to 15) and the first 1024 bytes
// of TXT2.BB (glyphs 16 to 23) are kept: 3072 bytes in all.
Graphics::Graphics(const Bytes& txt_bb, const Bytes& txt2_bb) {
    if (txt_bb.size() != 2048 || txt2_bb.size() != 2048) throw std::invalid_argument("TXT.BB/TXT2.BB extent");
    glyphs_.reserve(3072);
    glyphs_.assign(txt_bb.begin(), txt_bb.end());
    glyphs_.insert(glyphs_.end(), txt2_bb.begin(), txt2_bb.begin() + 1024);
}

// Draws are checked one at a time, so a bad draw throws after the earlier draws in the list were
// already written.
void Graphics::raster(const std::vector<Draw>& draws, unsigned display_line, const PixelWriter& writer) const {
    if (display_line >= 400) throw std::out_of_range("title display line");
    for (const Draw& d : draws) {
        if (d.glyph > 23 || d.y >= 400 || d.x >= 640) throw std::out_of_range("title dissolve request");
        const std::uint8_t* glyph = glyphs_.data() + d.glyph * kGlyphBytes;
        // x is snapped down to a multiple of 8: 283 becomes 280.
        const unsigned left = 8u * (d.x / 8u);
        for (unsigned r = 0; r < 32; ++r) {
            const unsigned row = (d.y + r + 400u - display_line) % 400u;
            for (unsigned j = 0; j < 4; ++j) {
                const std::uint8_t bits = glyph[r * 4 + j];
                for (unsigned k = 0; k < 8; ++k) {
                    if (!(bits & (0x80u >> k))) continue;
                    const unsigned column = left + 8 * j + k;
                    // Columns past 639 are clipped instead of wrapped.
                    if (column > 639) continue;
                    writer(column, row, d.colour);
                }
            }
        }
    }
}

std::string_view stage_name(unsigned index) {
    if (index >= kStageNames.size()) throw std::out_of_range("stage title ID");
    return kStageNames[index];
}

std::string_view bgm_name(unsigned index) {
    if (index >= kBgmNames.size()) throw std::out_of_range("BGM title ID");
    return kBgmNames[index];
}

// The boss music row is 2*stage + 2 (stage 1 gives row 4), except stage 3 with a non-zero
// playchar, which uses row 16.
void request_boss(Snapshot& snapshot, transition::Callback& mode, std::uint8_t stage, std::uint8_t playchar) {
    snapshot.music_title = static_cast<std::uint8_t>(stage == 3 && playchar != 0 ? 16 : 2 * stage + 2);
    mode = 4;
}

std::vector<Draw> update(Snapshot& s, transition::Callback& mode, registration::TextPlane& plane, std::uint8_t stage,
                         std::uint8_t playchar, std::int16_t display_line, bool scrolling) {
    if (mode != 3 && mode != 4) return {};
    const bool stage_title = mode == 3;
    // Stage and boss titles keep separate frame counters.
    std::uint8_t& counter = stage_title ? s.stage_frame : s.boss_frame;
    const unsigned c = counter;
    std::vector<Draw> out;

    if (c == 0) {
        // The first stage with the first character uses row 0 for both title and music; otherwise
        // stage 2 gives title row 3 and music row 5. Both lookups run before any field is stored,
        // so an unknown stage throws with the snapshot unchanged.
        if (stage_title) {
            const bool first = stage == 0 && playchar == 0;
            const unsigned title_row = first ? 0u : stage + 1u;
            const unsigned music_row = first ? 0u : 2u * stage + 1u;
            const std::int16_t title_length = length_of(stage_name(title_row));
            const std::int16_t music_length = length_of(bgm_name(music_row));
            s.stage_title = static_cast<std::uint8_t>(title_row);
            s.music_title = static_cast<std::uint8_t>(music_row);
            s.stage_title_length = title_length;
            s.stage_music_length = music_length;
        } else {
            s.boss_music_length = length_of(bgm_name(s.music_title));
        }
        s.dissolve = 16;
        out = tiles(s, stage, stage_title, display_line, scrolling);
    } else if (c < 192) {
        // The glyph set to 16 at frame 0 becomes 17 at frame 4 and 23 at frame 28, then wraps to 0
        // at frame 32. Tiles stop there until frame 192, and the text is written on frames 25 to
        // 28.
        if (s.dissolve >= 16) {
            if (s.dissolve == 22) write_text(s, plane, stage, stage_title);
            out = tiles(s, stage, stage_title, display_line, scrolling);
            if (c % 4 == 0) s.dissolve = static_cast<std::uint8_t>(s.dissolve == 23 ? 0 : s.dissolve + 1);
        }
    } else if (c == 192) {
        // Clears rows 1 to 23, columns 4 to 51, and restarts the glyph at 0 for the fade-out.
        for (std::int32_t row = 1; row <= 23; ++row)
            for (std::int32_t column = 4; column <= 51; ++column) plane.put_character(column, row, 32, kWhite);
        s.dissolve = 0;
        out = tiles(s, stage, stage_title, display_line, scrolling);
    } else if (c % 2 == 1) {
        if (s.dissolve > 15) {
            mode = 0;
            counter = 0;
            if (stage_title) s.dissolve = 0;
            return {};
        }
        out = tiles(s, stage, stage_title, display_line, scrolling);
    } else {
        ++s.dissolve;
        if (s.dissolve <= 15) out = tiles(s, stage, stage_title, display_line, scrolling);
    }
    // The counter peaks at 225, so the byte never wraps.
    counter = static_cast<std::uint8_t>(c + 1);
    return out;
}

}  // namespace vesk::portable::titles
