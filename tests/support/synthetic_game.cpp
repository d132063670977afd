#include "support/synthetic_game.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "diagnostics/route_advice.hpp"
#include "op/demo_replay.hpp"

#include "support/cutscene_writer.hpp"
#include "support/dialog_writer.hpp"
#include "support/efs_writer.hpp"
#include "support/font_builder.hpp"
#include "support/main_runner.hpp"
#include "support/main_program_writer.hpp"
#include "support/par_writer.hpp"
#include "support/pi_encoder.hpp"
#include "support/sheet_writer.hpp"
#include "support/stage_writer.hpp"
#include "support/synthetic_sound.hpp"

namespace vesk::test {

namespace gameplay = vesk::portable::gameplay;
namespace demo = vesk::portable::demo;
namespace route_advice = vesk::portable::route_advice;

namespace {

std::string digit(std::uint32_t n) { return std::string(1, static_cast<char>('0' + n)); }

std::string upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::uint32_t name_hash(const std::string& name) {
    std::uint32_t h = 0x811C9DC5u;
    for (const char c : name) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x01000193u;
    }
    return h;
}

// A small deterministic generator for the contents.
struct Mix {
    std::uint32_t state;
    explicit Mix(std::uint32_t seed) : state(seed ? seed : 1) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

std::array<std::uint8_t, 48> palette_for(const std::string& name) {
    std::array<std::uint8_t, 48> palette{};
    Mix mix(name_hash(name));
    for (std::size_t i = 3; i < 48; ++i) palette[i] = static_cast<std::uint8_t>(mix.next() & 0xF0);
    return palette;  // colour 0 stays black
}

// The pixels of every full-screen picture: a frame, a grid of tiles, diagonal stripes and a band
// of fine detail, so that the encoder uses copies of every kind as well as literals.
const PiImage& base_picture() {
    static const PiImage picture = [] {
        PiImage p;
        p.width = 640;
        p.height = 400;
        p.pixels.assign(640 * 400 / 2, 0);
        auto set = [&](std::uint32_t x, std::uint32_t y, std::uint8_t c) {
            std::uint8_t& unit = p.pixels[(y * 640 + x) / 2];
            unit = (x & 1) ? static_cast<std::uint8_t>((unit & 0xF0) | c) : static_cast<std::uint8_t>((unit & 0x0F) | (c << 4));
        };
        Mix mix(0x5EED);
        for (std::uint32_t y = 0; y < 400; ++y)
            for (std::uint32_t x = 0; x < 640; ++x) {
                std::uint8_t c;
                if (x < 8 || y < 8 || x >= 632 || y >= 392) c = 15;
                else if (y < 160) c = static_cast<std::uint8_t>(1 + ((x / 40) + (y / 40)) % 6);
                else if (y < 300) c = static_cast<std::uint8_t>(7 + ((x + y) / 12) % 4);
                else if (y < 306) c = static_cast<std::uint8_t>(11 + (mix.next() % 4));
                else c = static_cast<std::uint8_t>((x / 80) % 2 ? 14 : 0);
                set(x, y, c);
            }
        return p;
    }();
    return picture;
}

const Bytes& base_pi_file() {
    static const Bytes file = encode_pi(base_picture());
    return file;
}

std::size_t pi_palette_offset() {
    static const std::size_t offset = pi_header(640, 400, {}).size() - 48;
    return offset;
}

}  // namespace

PiImage synthetic_picture(const std::string& name) {
    PiImage picture = base_picture();
    picture.palette = palette_for(name);
    return picture;
}

Bytes synthetic_pi_file(const std::string& name) {
    Bytes file = base_pi_file();
    const auto palette = palette_for(name);
    std::copy(palette.begin(), palette.end(), file.begin() + static_cast<std::ptrdiff_t>(pi_palette_offset()));
    return file;
}

Bytes synthetic_bfnt(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t count,
                     bool palette, bool second_black) {
    BfntSpec layout;
    layout.width = width;
    layout.height = height;
    const std::uint32_t seed = name_hash(name);
    for (std::uint32_t c = 0; c < count; ++c) {
        std::vector<std::uint8_t> cel(width * height, 0);
        // A filled diamond whose colour and size follow the cel number, on a clear background.
        const int cx = static_cast<int>(width) / 2;
        const int cy = static_cast<int>(height) / 2;
        const int r = 2 + static_cast<int>((c + seed) % std::max(1u, std::min(width, height) / 2 - 1));
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const int d = std::abs(static_cast<int>(x) - cx) + std::abs(static_cast<int>(y) - cy);
                if (d <= r) cel[y * width + x] = static_cast<std::uint8_t>(1 + (c + seed + static_cast<std::uint32_t>(d)) % 15);
            }
        layout.cels.push_back(std::move(cel));
    }
    if (palette) layout.palette = palette_for(name);
    // The stage-1 boss paints colour 0 while it fights, and the MAIN picture clears to the first
    // black entry: the sheet that brings the fight's palette keeps a second one.
    if (palette && name == "ST00.BB1") std::fill_n(layout.palette->begin() + 3 * 13, 3, std::uint8_t{0});
    if (palette && second_black) std::fill(layout.palette->begin() + 45, layout.palette->end(), std::uint8_t{0});
    return write_bfnt(layout);
}

namespace {

// Palette entries of the picture a sheet is drawn over: the brightest, the next brightest and the
// darkest of entries 1 to 15 (entry 0 is the sprites' transparent colour).
struct Inks {
    std::uint8_t bright, second, dark;
};

Inks inks_over(const std::string& picture) {
    const auto palette = palette_for(picture);
    std::array<std::uint8_t, 15> order{};
    for (std::uint8_t i = 0; i < 15; ++i) order[i] = static_cast<std::uint8_t>(i + 1);
    const auto light = [&](std::uint8_t e) { return palette[3 * e] + palette[3 * e + 1] + palette[3 * e + 2]; };
    std::stable_sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) { return light(a) > light(b); });
    return {order[0], order[1], order[14]};
}

// A sheet whose cels show text in the large letters of the gaiji (10x14 on a 12-pixel pitch),
// each line centred across `span` cels of width x 16 laid side by side, with a dark shadow below
// and right of the ink so that it reads over any picture.
Bytes text_bfnt(std::uint32_t width, std::uint32_t span, const std::vector<std::string>& lines,
                const std::vector<std::uint8_t>& ink, std::uint8_t shadow) {
    BfntSpec layout;
    layout.width = width;
    layout.height = 16;
    const std::uint32_t line_width = width * span;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::vector<std::uint8_t> line(line_width * 16, 0);
        const std::string& text = lines[l];
        const std::uint32_t left = (line_width - std::min<std::uint32_t>(line_width, 12 * static_cast<std::uint32_t>(text.size()) - 2)) / 2;
        for (std::uint8_t pass = 0; pass < 2; ++pass)
            for (std::size_t k = 0; k < text.size(); ++k) {
                const auto letter = small_letter(text[k]);
                for (std::uint32_t r = 0; r < 14; ++r)
                    for (std::uint32_t c = 0; c < 10; ++c) {
                        if (!((letter[r / 2] >> (4 - c / 2)) & 1)) continue;
                        const std::uint32_t x = left + 12 * static_cast<std::uint32_t>(k) + c + (pass == 0 ? 1 : 0);
                        const std::uint32_t y = 1 + r + (pass == 0 ? 1 : 0);
                        if (x < line_width && y < 16) line[y * line_width + x] = pass == 0 ? shadow : ink[l];
                    }
            }
        for (std::uint32_t part = 0; part < span; ++part) {
            std::vector<std::uint8_t> cel(width * 16);
            for (std::uint32_t y = 0; y < 16; ++y)
                std::copy_n(line.begin() + y * line_width + part * width, width, cel.begin() + y * width);
            layout.cels.push_back(std::move(cel));
        }
    }
    return write_bfnt(layout);
}

// The ranking's score digits and difficulty labels and the name entry's numerals (plain, then
// highlighted), drawn over the pictures they are shown on.
Bytes synthetic_numerals(const std::string& picture, bool highlighted_too) {
    const Inks inks = inks_over(picture);
    std::vector<std::string> lines;
    std::vector<std::uint8_t> ink;
    for (int pass = 0; pass < (highlighted_too ? 2 : 1); ++pass)
        for (char d = '0'; d <= '9'; ++d) {
            lines.emplace_back(1, d);
            ink.push_back(pass == 0 ? inks.bright : inks.second);
        }
    return text_bfnt(16, 1, lines, ink, inks.dark);
}

Bytes synthetic_difficulty_labels(const std::string& picture) {
    const Inks inks = inks_over(picture);
    return text_bfnt(64, 2, {"EASY", "NORMAL", "HARD", "LUNATIC", "EXTRA"}, std::vector<std::uint8_t>(5, inks.bright),
                     inks.dark);
}

}  // namespace

Bytes synthetic_cdg(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t layout,
                    std::uint32_t count) {
    std::vector<std::vector<std::uint8_t>> images;
    const std::uint32_t seed = name_hash(name);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> image(width * height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t v = (x / 8 + y / 8 + i + seed) % 16;
                std::uint8_t pixel = static_cast<std::uint8_t>(v);
                if (layout == 1) pixel = ((x + y) % 7 == 0) ? kCdgTransparent : static_cast<std::uint8_t>(v);
                if (layout == 2) pixel = static_cast<std::uint8_t>((x + y + i) % 3 == 0 ? 1 : 0);
                image[y * width + x] = pixel;
            }
        images.push_back(std::move(image));
    }
    return write_cdg(width, height, layout, images);
}

Bytes synthetic_mpn(const std::string& name, std::uint32_t count) {
    if (count < 1 || count > 256) throw std::invalid_argument("MPN tile count");
    Bytes file(54 + 128 * static_cast<std::size_t>(count), 0);
    const char magic[] = "MPTN";
    std::copy(magic, magic + 4, file.begin());
    file[4] = static_cast<std::uint8_t>(count - 1);
    auto palette = palette_for(name);
    // A second black entry: the stage bosses repaint colour 0 while they fight, and the MAIN
    // picture needs a black entry to clear its page with.
    std::fill(palette.begin() + 45, palette.end(), std::uint8_t{0});
    std::copy(palette.begin(), palette.end(), file.begin() + 6);
    std::size_t at = 54;
    for (std::uint32_t t = 0; t < count; ++t) {
        // Plane b row r: a stripe pattern that differs per tile.
        for (std::uint32_t b = 0; b < 4; ++b)
            for (std::uint32_t r = 0; r < 16; ++r) {
                const bool on = ((t >> b) & 1) != 0;
                const std::uint16_t row = on ? static_cast<std::uint16_t>(0xFFFF >> (r % 8)) : static_cast<std::uint16_t>(r == 0 ? 0xFFFF : 0x8001);
                file[at++] = static_cast<std::uint8_t>(row >> 8);
                file[at++] = static_cast<std::uint8_t>(row);
            }
    }
    return file;
}

Bytes synthetic_bb(const std::string& name) {
    Bytes file(2048, 0);
    const std::uint32_t seed = name_hash(name);
    for (std::size_t cel = 0; cel < 16; ++cel)
        for (std::size_t r = 0; r < 23; ++r)
            for (std::size_t b = 0; b < 3; ++b)
                file[cel * 128 + r * 4 + b] = static_cast<std::uint8_t>(((r + cel + seed) % 3 == 0) ? 0xFF : 0x81 >> (cel % 8));
    return file;
}

namespace {

// The recording's bytes of one piece of advice: the key byte keeps the directions and shot in
// place and carries the bomb in bit 4; the flag byte asks for the slow movement.
void put_demo_advice(Bytes& recording, std::uint32_t frame, std::uint32_t advice) {
    namespace ra = vesk::portable::route_advice;
    recording[frame] = static_cast<std::uint8_t>((advice & 0x2Fu) | ((advice & ra::advice_bomb) != 0 ? 0x10u : 0u));
    recording[demo::Replay::bank_size + frame] = (advice & ra::advice_slow) != 0 ? 1 : 0;
}

}  // namespace

DemoRecording record_synthetic_demo(std::uint32_t number) {
    // The autopilot plays the demo's own start (its stage, character, difficulty, power and the
    // ring's demo seed). A frame's bytes are read only from the call that plays that frame on, so
    // the advice for each frame is written once into the installed recording just before it.
    auto run = MainRun::demo(static_cast<std::uint8_t>(number), Bytes(8000, 0));
    Bytes recording(8000, 0);
    gameplay::State& s = *run->state;
    std::uint32_t written = 0;  // frames whose bytes are final
    for (std::uint32_t n = 0; n < 4100 && !s.demo_finished && !s.gameover; ++n) {
        if (s.frame == written && written < demo::Replay::bank_size) {
            put_demo_advice(recording, written++, route_advice::observe(s));
            s.replay.emplace(recording);
        }
        run->frame(0);
    }
    // The recording run is itself a replay of the finished recording (no byte changes after it
    // was read), so its outcome is the replay's. The constants test replays each recording again,
    // alone and through the front end.
    return {std::move(recording), s.demo_finished && !s.gameover && s.frame == 3996};
}

Bytes synthetic_demo(std::uint32_t number) {
    DemoRecording demo = record_synthetic_demo(number);
    if (!demo.lasts)
        throw std::runtime_error("demo " + std::to_string(number) + " recording does not last its 3,996 frames");
    return std::move(demo.bytes);
}

Bytes synthetic_text(const std::string& name) {
    // Shift-JIS: "テスト" then the file's name, one line.
    std::string text = "\x83\x65\x83\x58\x83\x67 " + name + "\r\n";
    return Bytes(text.begin(), text.end());
}

Bytes synthetic_commentary() {
    // Shift-JIS remarks of our own, from the best rating (record 0) to no points (record 25).
    static const char* const remarks[] = {
        "\x82\xDC\x82\xB3\x82\xC9\x93\x60\x90\xE0\x82\xCC\x98\x72\x91\x4F\x82\xC5\x82\xB7",
        "\x92\x42\x90\x6C\x82\xCC\x88\xE6\x82\xC9\x92\x42\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7",
        "\x8C\xA9\x8E\x96\x82\xC5\x82\xB7\x81\x41\x95\xB6\x8B\xE5\x82\xC8\x82\xB5\x82\xCC\x98\x72\x91\x4F",
        "\x82\xA9\x82\xC8\x82\xE8\x82\xCC\x8E\xC0\x97\xCD\x8E\xD2\x82\xC5\x82\xB7\x82\xCB",
        "\x8F\xE3\x8B\x89\x8E\xD2\x82\xC6\x8C\xC4\x82\xF1\x82\xC5\x82\xA2\x82\xA2\x82\xC5\x82\xB5\x82\xE5\x82\xA4",
        "\x88\xC0\x92\xE8\x82\xB5\x82\xBD\x97\xC7\x82\xA2\x98\x72\x91\x4F\x82\xC5\x82\xB7",
        "\x82\xE0\x82\xA4\x88\xEA\x95\xE0\x82\xC5\x8F\xE3\x8B\x89\x8E\xD2\x82\xC5\x82\xB7",
        "\x82\xC8\x82\xA9\x82\xC8\x82\xA9\x82\xE2\x82\xE8\x82\xDC\x82\xB7\x82\xCB",
        "\x8B\xD8\x82\xCD\x88\xAB\x82\xAD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1",
        "\x95\xBD\x8B\xCF\x82\xE6\x82\xE8\x8F\xAD\x82\xB5\x8F\xE3\x82\xC5\x82\xB7",
        "\x82\xBF\x82\xE5\x82\xA4\x82\xC7\x95\xBD\x8B\xCF\x93\x49\x82\xC8\x98\x72\x91\x4F\x82\xC5\x82\xB7",
        "\x82\xDC\x82\xBE\x82\xDC\x82\xBE\x90\x4C\x82\xD1\x82\xB5\x82\xEB\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7",
        "\x82\xE0\x82\xA4\x8F\xAD\x82\xB5\x97\x8E\x82\xBF\x92\x85\x82\xA2\x82\xC4",
        "\x92\x65\x82\xF0\x82\xE6\x82\xAD\x8C\xA9\x82\xDC\x82\xB5\x82\xE5\x82\xA4",
        "\x83\x7B\x83\x80\x82\xF0\x90\xC9\x82\xB5\x82\xDC\x82\xC8\x82\xA2\x82\xC5",
        "\x97\xFB\x8F\x4B\x82\xA0\x82\xE9\x82\xCC\x82\xDD\x82\xC5\x82\xB7",
        "\x8A\xEE\x96\x7B\x82\xA9\x82\xE7\x8C\xA9\x92\xBC\x82\xB5\x82\xDC\x82\xB5\x82\xE5\x82\xA4",
        "\x93\x47\x82\xCC\x93\xAE\x82\xAB\x82\xF0\x8A\x6F\x82\xA6\x82\xDC\x82\xB5\x82\xE5\x82\xA4",
        "\x82\xDC\x82\xB8\x82\xCD\x90\xB6\x82\xAB\x8E\x63\x82\xE9\x82\xB1\x82\xC6\x82\xA9\x82\xE7",
        "\x8F\xC5\x82\xE8\x82\xCD\x8B\xD6\x95\xA8\x82\xC5\x82\xB7",
        "\x8C\xA8\x82\xCC\x97\xCD\x82\xF0\x94\xB2\x82\xA2\x82\xC4\x82\xDD\x82\xC4\x82\xCD",
        "\x82\xDC\x82\xBE\x8E\x6E\x82\xDF\x82\xBD\x82\xCE\x82\xA9\x82\xE8\x82\xC5\x82\xB7\x82\xA9",
        "\x8E\x9F\x82\xCD\x82\xAB\x82\xC1\x82\xC6\x97\xC7\x82\xAD\x82\xC8\x82\xE8\x82\xDC\x82\xB7",
        "\x82\xA0\x82\xAB\x82\xE7\x82\xDF\x82\xC8\x82\xA2\x82\xC5\x82\xAD\x82\xBE\x82\xB3\x82\xA2",
        "\x96\xBE\x93\xFA\x82\xAA\x82\xA0\x82\xE9\x82\xB3",
        "\x93\x5F\x90\x94\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1",
    };
    Bytes file;
    for (const char* remark : remarks) {
        std::string record(remark);
        record.resize(28, ' ');
        record += "\r\n";
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

Bytes synthetic_music_comments() {
    Bytes file;
    for (std::uint32_t piece = 0; piece < 22; ++piece) {
        for (std::uint32_t line = 0; line < 20; ++line) {
            // Half-width text only, so that cutting a line at byte 38 never splits a character.
            std::string text;
            if (line == 0) {
                text = (piece % 5 == 3 ? ";" : "") + std::string("Piece ") + digit(piece / 10) + digit(piece % 10);
            } else if ((line + piece) % 7 == 0) {
                text = "; hidden note " + digit(line / 10) + digit(line % 10);
            } else {
                text = "Comment " + digit(piece / 10) + digit(piece % 10) + " line " + digit(line / 10) +
                       digit(line % 10) + std::string(line % 4 == 1 ? " with text up to the cut" : "");
            }
            text.resize(38, ' ');
            text += "\r\n";
            file.insert(file.end(), text.begin(), text.end());
        }
    }
    return file;
}

Bytes synthetic_sound(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string stem = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "EFC") return synthetic_efc();
    if (ext == "M26" || ext == "M86") return synthetic_song(stem, ext == "M86");
    throw std::out_of_range("synthetic sound " + name);
}

namespace {

SyntheticGame build_game() {
    SyntheticGame g;
    auto& op = g.op;
    auto& mn = g.main;
    const auto pi = [](auto& archive, const std::string& name) { archive[name] = synthetic_pi_file(name); };
    const Bytes gaiji = GaijiBuilder().fill_generated().build();

    // OP archive: logo and title.
    pi(op, "QIM00.PI");
    pi(op, "OP1.PI");
    for (std::uint32_t d = 0; d < 6; ++d) pi(op, "OP" + digit(d) + "B.PI");
    // Five cels each: the firework patterns reach 19 across the four sheets.
    for (std::uint32_t d = 1; d <= 4; ++d) op["QIM0" + digit(d) + ".BFT"] = synthetic_bfnt("QIM0" + digit(d), 32, 32, 5, true);
    // The menus and the selection.
    pi(op, "SLB1.PI");
    op["SL.CD2"] = synthetic_cdg("SL", 256, 244, 0, 2);
    op["CAR.CD2"] = synthetic_cdg("CAR", 32, 16, 1, 2);
    op["SFT1.CD2"] = synthetic_cdg("SFT1", 96, 16, 2, 10);
    op["SFT2.CD2"] = synthetic_cdg("SFT2", 96, 16, 2, 24);
    // Name entry, ranking, Music Room and setup.
    op["GAMEFT.BFT"] = gaiji;
    pi(op, "HI01.PI");
    op["SCNUM2.BFT"] = synthetic_numerals("HI01.PI", true);
    op["SCNUM.BFT"] = synthetic_numerals("HI01.PI", false);
    op["HI_M.BFT"] = synthetic_difficulty_labels("HI01.PI");
    pi(op, "MUSIC.PI");
    op["_MUSIC.TXT"] = synthetic_music_comments();
    pi(op, "MS.PI");
    op["MSWIN.BFT"] = synthetic_bfnt("MSWIN", 16, 16, 16, false);
    // Endings, congratulations and staff roll.
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t s = 0; s < 2; ++s)
            for (std::uint32_t f = 0; f < 2; ++f) {
                const std::string name = "_ED" + digit(c) + digit(s) + digit(f) + ".TXT";
                op[name] = synthetic_ending_script(static_cast<int>(c), static_cast<int>(s), static_cast<int>(f));
            }
    for (std::uint32_t n = 0; n <= 16; ++n) pi(op, "ED" + digit(n / 10) + digit(n % 10) + ".PI");
    pi(op, "UDE.PI");
    op["_UDE.TXT"] = synthetic_commentary();
    for (std::uint32_t a = 0; a < 2; ++a)
        for (std::uint32_t b = 0; b < 5; ++b) pi(op, "CONG" + digit(a) + digit(b) + ".PI");
    pi(op, "SFF1.PI");
    pi(op, "SFF2.PI");
    for (std::uint32_t n = 1; n <= 9; ++n) {
        op["SFF" + digit(n) + ".CDG"] = synthetic_cdg("SFF" + digit(n), 64, 32, 1, 2);
        op["SFF" + digit(n) + "B.CDG"] = synthetic_cdg("SFF" + digit(n) + "B", 64, 32, 1, 2);
    }
    // Every song (OP plays them all in the Music Room) and the FM effects both archives share.
    for (const std::string& stem : synthetic_song_stems())
        for (const char* ext : {".M26", ".M86"}) op[upper(stem) + ext] = synthetic_sound(stem + ext);
    op["PAVO.EFC"] = synthetic_sound("PAVO.EFC");

    // Main archive: sound.
    mn["PAVO.EFS"] = synthetic_efs();
    // The stage songs MAIN plays, the same bytes as in the OP archive.
    for (const std::string& stem : synthetic_song_stems())
        if (stem.rfind("st", 0) == 0)
            for (const char* ext : {".M26", ".M86"}) mn[upper(stem) + ext] = op.at(upper(stem) + ext);
    mn["PAVO.EFC"] = op.at("PAVO.EFC");
    for (std::uint32_t d = 1; d <= 4; ++d) mn["DEMO" + digit(d) + ".REC"] = record_synthetic_demo(d).bytes;
    // Player, shots and effects.
    mn["PAVO.BFT"] = synthetic_bfnt("PAVO", 32, 48, 8, false);
    mn["KESS.BFT"] = synthetic_bfnt("KESS", 32, 48, 8, false);
    mn["PAVO16.BFT"] = synthetic_bfnt("PAVO16", 16, 16, 100, false);
    mn["PAVO32.BFT"] = synthetic_bfnt("PAVO32", 32, 32, 24, false);
    mn["PAVOD.BFT"] = synthetic_bfnt("PAVOD", 48, 48, 1, false);
    for (std::uint32_t d = 0; d < 2; ++d) {
        mn["BB" + digit(d) + ".BB"] = synthetic_bb("BB" + digit(d) + ".BB");
        // The bomb's full-field picture.
        mn["BB" + digit(d) + ".CDG"] = synthetic_cdg("BB" + digit(d), 384, 274, 0, 1);
    }
    mn["GAMEFT.BFT"] = gaiji;
    mn["TXT.BB"] = synthetic_bb("TXT.BB");
    mn["TXT2.BB"] = synthetic_bb("TXT2.BB");
    mn["KAO0.CD2"] = synthetic_cdg("KAO0", 128, 128, 1, 4);
    mn["KAO1.CD2"] = synthetic_cdg("KAO1", 128, 128, 1, 4);
    // Stage files: sprites, large sprites, backdrop, portrait, block masks, tiles, map, program.
    struct Stage {
        std::uint32_t n;
        std::uint32_t bft_cels;
        bool bft_palette;
        std::uint32_t bmt_cels;  // 0: none
        std::uint32_t bmt_height;
        std::uint32_t backdrop_w, backdrop_h;  // 0: none
        std::uint32_t portrait_images;         // 0: none
        std::uint32_t tiles;
    };
    const Stage stages[] = {
        {0, 12, false, 12, 32, 384, 128, 4, 64},  {1, 18, false, 16, 64, 384, 112, 4, 75},
        {2, 16, false, 4, 64, 384, 112, 4, 84},   {3, 28, false, 8, 64, 256, 256, 0, 89},
        {4, 12, true, 0, 0, 288, 256, 4, 84},     {5, 16, true, 0, 0, 0, 0, 2, 14},
        {6, 24, true, 0, 0, 384, 192, 1, 64},
    };
    for (const Stage& s : stages) {
        const std::string st = "ST0" + digit(s.n);
        mn[st + ".BFT"] = synthetic_bfnt(st, 32, 32, s.bft_cels, s.bft_palette, true);
        if (s.bmt_cels) mn[st + ".BMT"] = synthetic_bfnt(st + "M", 64, s.bmt_height, s.bmt_cels, true, true);
        if (s.backdrop_w) mn[st + "BK.CDG"] = synthetic_cdg(st + "BK", s.backdrop_w, s.backdrop_h, 0, 1);
        if (s.portrait_images)
            mn["BSS" + digit(s.n) + ".CD2"] = synthetic_cdg("BSS" + digit(s.n), 128, 128, 1, s.portrait_images);
        mn[st + ".BB"] = synthetic_bb(st + ".BB");
        mn[st + ".MPN"] = synthetic_mpn(st, s.tiles);
        // A playable stage: enemy waves whose scripts use every opcode over a scrolling map
        // whose tile numbers stay inside the stage's tile sheet.
        const StageFiles play = synthetic_stage_files(s.n);
        mn[st + ".MAP"] = play.map;
        mn[st + ".STD"] = play.std;
        const int stage = static_cast<int>(s.n);
        mn["_DM0" + digit(s.n) + ".TXT"] = synthetic_dialog_script(stage, 0);
        if (s.n != 6) mn["_DM1" + digit(s.n) + ".TXT"] = synthetic_dialog_script(stage, 1);
    }
    mn["ST10.MPN"] = synthetic_mpn("ST10", 64);
    mn["ST03BK2.CDG"] = synthetic_cdg("ST03BK2", 256, 256, 0, 1);
    // Stage-4 boss portraits: character 0 meets its rival with KAO3 (four faces), character 1 with
    // KAO2 (three).
    mn["KAO2.CD2"] = synthetic_cdg("KAO2", 128, 128, 1, 3);
    mn["KAO3.CD2"] = synthetic_cdg("KAO3", 128, 128, 1, 4);
    mn["ST04.CDG"] = synthetic_cdg("ST04", 96, 80, 0, 1);  // the star plane
    mn["_DM04B.TXT"] = synthetic_easy_closing_script(0);
    mn["_DM14B.TXT"] = synthetic_easy_closing_script(1);
    mn["ST06BK2.CDG"] = synthetic_cdg("ST06BK2", 384, 192, 0, 1);
    mn["ST06B.BB"] = synthetic_bb("ST06B.BB");
    // The two Extra bosses' faces: the first boss speaks with three, the second with one.
    mn["BSS7.CD2"] = synthetic_cdg("BSS7", 128, 128, 1, 3);
    mn["BSS8.CD2"] = synthetic_cdg("BSS8", 128, 128, 1, 1);
    // The sprite files the boss dialogues load into the pattern bank, shaped as each fight checks
    // the bank (the first file of each dialogue carries the palette):
    //   stage 1       ST00.BB1 + BB2                4 32x48, 8 64x80 -> 140
    //   stage 3       ST02.BB1 + BB2                6 32x32, 12 64x64 -> 146
    //   stage 4       ST03.BBT + ST03B.BBT          8 64x64, 4 32x32 (character 0) -> 140
    //                 ST03B21.BBT + ST03B22.BBT     12 64x64, 8 32x32 (character 1) -> 148
    //   stage 5       ST04.BB1 + BB2                1 64x64, 8 48x96 -> 137
    //   stage 6       ST05.BB1 .. BB7, BB9          8, 6, 8, 8, 8, 8, 8 of 48x96, 8 32x32 -> 190
    //   Extra         ST06.BB1                      10 cels (first dialogue) -> 138
    //                 ST06.BB2 + BB3                8 48x96 and 2 more (second dialogue) -> 138
    struct NamedSheet {
        const char* name;
        std::uint32_t width, height, count;
        bool palette;
    };
    static constexpr NamedSheet named_sheets[] = {
        {"ST00.BB1", 32, 48, 4, true},     {"ST00.BB2", 64, 80, 8, false},   {"ST02.BB1", 32, 32, 6, true},
        {"ST02.BB2", 64, 64, 12, false},   {"ST03.BBT", 64, 64, 8, true},    {"ST03B.BBT", 32, 32, 4, false},
        {"ST03B21.BBT", 64, 64, 12, true}, {"ST03B22.BBT", 32, 32, 8, false}, {"ST04.BB1", 64, 64, 1, true},
        {"ST04.BB2", 48, 96, 8, false},    {"ST05.BB1", 48, 96, 8, true},    {"ST05.BB2", 48, 96, 6, false},
        {"ST05.BB3", 48, 96, 8, false},    {"ST05.BB4", 48, 96, 8, false},   {"ST05.BB5", 48, 96, 8, false},
        {"ST05.BB6", 48, 96, 8, false},    {"ST05.BB7", 48, 96, 8, false},   {"ST05.BB9", 32, 32, 8, false},
        {"ST06.BB1", 64, 64, 10, true},    {"ST06.BB2", 48, 96, 8, true},    {"ST06.BB3", 64, 64, 2, false},
    };
    for (const NamedSheet& sheet : named_sheets)
        mn[sheet.name] = synthetic_bfnt(sheet.name, sheet.width, sheet.height, sheet.count, sheet.palette, true);

    g.main_exe = main_program_bytes();
    return g;
}

// Run-length packing of the same file is done once per process: tests write the archives many
// times with one file changed.
const Bytes& packed_once(const std::string& name, const Bytes& bytes) {
    static std::mutex guard;
    static std::map<std::string, std::pair<Bytes, Bytes>> cache;
    const std::lock_guard<std::mutex> lock(guard);
    auto it = cache.find(name);
    if (it == cache.end() || it->second.first != bytes)
        it = cache.insert_or_assign(name, std::pair{bytes, run_length_pack(bytes)}).first;
    return it->second.second;
}

Bytes write_archive(const std::map<std::string, Bytes>& files, std::uint16_t directory_key) {
    std::vector<ParMember> members;
    std::uint8_t key = 0;
    for (const auto& [name, bytes] : files) {
        ParMember m;
        m.name = name;
        m.data = bytes;
        // Pictures and sound data are stored; everything else is run-length coded when that is
        // no larger, the way the game's packer chose.
        const bool packable = name.size() < 3 || name.compare(name.size() - 3, 3, ".PI") != 0;
        if (packable) {
            const Bytes& packed = packed_once(name, bytes);
            if (packed.size() <= bytes.size()) {
                m.method = kParRunLength;
                m.packed = packed;
            }
        }
        m.data_key = key;
        key = static_cast<std::uint8_t>(key * 5 + 0x1B);
        members.push_back(std::move(m));
    }
    ParOptions options;
    options.directory_key = directory_key;
    return write_par(members, options);
}

}  // namespace

SyntheticGame synthetic_game() {
    static const SyntheticGame game = build_game();
    return game;
}

Bytes SyntheticGame::op_archive() const { return write_archive(op, 0x5A); }

Bytes SyntheticGame::main_archive() const { return write_archive(main, 0xA7); }

Bytes SyntheticGame::hdi() const {
    std::vector<HdiFile> files;
    if (with_op_archive) files.push_back({"ZEPHRAEDDAT", op_archive()});
    if (with_main_archive) files.push_back({"KOVAZEPHRA ", main_archive()});
    if (with_main_exe) files.push_back({"MAIN    EXE", main_exe});
    files.insert(files.end(), extra_files.begin(), extra_files.end());
    return build_hdi(files);
}

vesk::portable::op_startup::Assets synthetic_startup_assets(const SyntheticGame& game) {
    vesk::portable::op_startup::Assets assets;
    assets.logo = vesk::portable::decode_pi(game.op.at("QIM00.PI"));
    assets.title = vesk::portable::decode_pi(game.op.at("OP1.PI"));
    for (std::uint32_t k = 0; k < 6; ++k) assets.slides[k] = vesk::portable::decode_pi(game.op.at("OP" + digit(5 - k) + "B.PI"));
    const std::uint32_t sheet_digits[4] = {2, 4, 1, 3};
    for (std::uint32_t k = 0; k < 4; ++k) assets.sheets[k] = game.op.at("QIM0" + digit(sheet_digits[k]) + ".BFT");
    return assets;
}

namespace {

// The name-entry canvas assets every OP scene bundle starts from, plus one picture of its own.
vesk::portable::cutscene::Assets op_scene_assets(const SyntheticGame& game, const Bytes& font,
                                                 const std::string& picture) {
    vesk::portable::cutscene::Assets scene;
    scene.font = font;
    scene.gaiji = game.op.at("GAMEFT.BFT");
    for (const std::string& name : {std::string("HI01.PI"), picture})
        scene.pictures.emplace(name, vesk::portable::decode_pi(game.op.at(name)));
    return scene;
}

}  // namespace

vesk::portable::op_ranking::Assets synthetic_ranking_assets(const SyntheticGame& game, const Bytes& font) {
    return {op_scene_assets(game, font, "OP1.PI"), game.op.at("SCNUM.BFT"), game.op.at("HI_M.BFT")};
}

vesk::portable::op_setup::Assets synthetic_setup_assets(const SyntheticGame& game, const Bytes& font) {
    return {op_scene_assets(game, font, "MS.PI"), game.op.at("MSWIN.BFT")};
}

vesk::portable::op_music::Assets synthetic_music_assets(const SyntheticGame& game, const Bytes& font) {
    return {op_scene_assets(game, font, "MUSIC.PI"), game.op.at("_MUSIC.TXT")};
}

const std::vector<std::string>& required_op_members() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"QIM00.PI", "OP1.PI"};
        for (int d = 5; d >= 0; --d) n.push_back("OP" + digit(static_cast<std::uint32_t>(d)) + "B.PI");
        for (const char* s : {"QIM02.BFT", "QIM04.BFT", "QIM01.BFT", "QIM03.BFT", "GAMEFT.BFT", "HI01.PI",
                              "SCNUM2.BFT", "SCNUM.BFT", "HI_M.BFT", "MUSIC.PI", "_MUSIC.TXT", "MS.PI", "MSWIN.BFT"})
            n.push_back(s);
        for (std::uint32_t c = 0; c < 2; ++c)
            for (std::uint32_t s = 0; s < 2; ++s)
                for (std::uint32_t f = 0; f < 2; ++f) n.push_back("_ED" + digit(c) + digit(s) + digit(f) + ".TXT");
        for (std::uint32_t e = 0; e <= 16; ++e) n.push_back("ED" + digit(e / 10) + digit(e % 10) + ".PI");
        n.push_back("UDE.PI");
        n.push_back("_UDE.TXT");
        for (std::uint32_t a = 0; a < 2; ++a)
            for (std::uint32_t b = 0; b < 5; ++b) n.push_back("CONG" + digit(a) + digit(b) + ".PI");
        n.push_back("SFF1.PI");
        n.push_back("SFF2.PI");
        for (std::uint32_t s = 1; s <= 9; ++s) {
            n.push_back("SFF" + digit(s) + ".CDG");
            n.push_back("SFF" + digit(s) + "B.CDG");
        }
        return n;
    }();
    return names;
}

const std::vector<std::string>& required_main_members() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"PAVO.EFS", "DEMO1.REC", "DEMO2.REC", "DEMO3.REC", "DEMO4.REC",
                                      "PAVO.BFT", "KESS.BFT", "PAVO16.BFT", "BB0.BB", "BB0.CDG", "BB1.BB", "BB1.CDG",
                                      "PAVO32.BFT", "ST00.BFT", "ST00.BMT", "PAVOD.BFT", "ST00BK.CDG", "ST00.BB",
                                      "_DM00.TXT", "_DM10.TXT", "KAO0.CD2", "KAO1.CD2", "BSS0.CD2", "GAMEFT.BFT",
                                      "TXT.BB", "TXT2.BB", "ST00.BB1", "ST00.BB2", "ST02.BB1", "ST02.BB2",
                                      "ST03.BBT", "ST03B.BBT", "ST03B21.BBT", "ST03B22.BBT", "ST04.BB1", "ST04.BB2",
                                      "ST05.BB1", "ST05.BB2", "ST05.BB3", "ST05.BB4", "ST05.BB5", "ST05.BB6",
                                      "ST05.BB7", "ST05.BB9", "ST06.BB1", "ST06.BB2", "ST06.BB3", "ST00.MPN",
                                      "ST10.MPN", "ST00.MAP", "ST00.STD"};
        for (std::uint32_t s = 1; s <= 2; ++s) {
            const std::string st = "ST0" + digit(s);
            for (const std::string& x : {st + ".BFT", st + ".BMT", st + "BK.CDG", st + ".BB", "BSS" + digit(s) + ".CD2",
                                         st + ".MPN", st + ".MAP", st + ".STD", "_DM0" + digit(s) + ".TXT",
                                         "_DM1" + digit(s) + ".TXT"})
                n.push_back(x);
        }
        for (const char* x : {"ST03.BFT", "ST03.BMT", "ST03BK2.CDG", "KAO3.CD2", "ST03.BB", "ST03.MPN", "ST03.MAP",
                              "ST03.STD", "_DM03.TXT", "_DM13.TXT", "ST03BK.CDG", "KAO2.CD2", "ST04.BFT",
                              "ST04BK.CDG", "ST04.CDG", "BSS4.CD2", "ST04.BB", "ST04.MPN", "ST04.MAP", "ST04.STD",
                              "_DM04.TXT", "_DM14.TXT", "_DM04B.TXT", "_DM14B.TXT", "ST05.BFT", "ST05.BB",
                              "BSS5.CD2", "ST05.MPN", "ST05.MAP", "ST05.STD", "ST06.BFT", "ST06.BB", "ST06BK.CDG",
                              "BSS6.CD2", "ST06.MPN", "ST06.MAP", "ST06.STD", "_DM06.TXT", "ST06BK2.CDG",
                              "ST06B.BB", "BSS7.CD2", "BSS8.CD2", "_DM05.TXT", "_DM15.TXT"})
            n.push_back(x);
        return n;
    }();
    return names;
}

}  // namespace vesk::test
