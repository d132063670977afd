// Pictures for the window test on a virtual X display:
//   vesk-xwd expect GAME.hdi FONT.bmp SAVE_DIR OUT_DIR
//       writes OUT_DIR/menu.frame and OUT_DIR/down.frame: the title menu as the window shows it
//       (with the options of SAVE_DIR's configuration), cursor on the first item and after one
//       Down; 640x400 XRGB pixels, little-endian, rows top-down.
//   vesk-xwd find SCREEN.xwd EXPECTED.frame
//       exit status 0 when the screen shot (xwd -root) holds the frame at twice its size at some
//       position, 1 when not, 2 on bad input.
//   vesk-xwd find SCREEN.xwd EXPECTED.frame --in X,Y,W,H
//       the frame at any size inside that rectangle of the screen (a window's client area), drawn
//       nearest neighbour, with nothing but black around it in the rectangle: prints the picture's
//       rectangle "X Y W H" in screen coordinates and exits 0; exits 1 with the reason on stderr
//       when the rectangle shows anything else. Each axis is scaled on its own, so a stretched
//       picture is found with its true size.
//   vesk-xwd waiting SCREEN.xwd FONT.bmp X,Y,W,H
//       whether the picture at that rectangle of the screen (where find --in found the frame)
//       shows a game waiting for the player: a frame dimmed to half brightness with the band and
//       line of frontend/view_window_wait drawn with that font across it. Prints "waiting" and
//       exits 0 when it does; exits 1 with the reason on stderr when not, 2 on bad input.

#include "app/loading.hpp"
#include "app/main.hpp"
#include "app/options.hpp"
#include "app/fat12.hpp"
#include "app/par_archive.hpp"
#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "frontend/view_render.hpp"
#include "frontend/view_state.hpp"
#include "frontend/view_window_wait.hpp"
#include "main/dialog.hpp"
#include "support/screen_picture.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace vp = vesk::portable;

namespace {

void write_frame(const std::string& path, const vp::Frame& frame) {
    if (frame.width != 640 || frame.height != 400) throw std::runtime_error("the title frame is not 640x400");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frame.pixels.size() * 4);
    for (const std::uint32_t p : frame.pixels) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(p >> (8 * i)));
    }
    vesk::test::write_bytes(path, bytes);
}

int expect(const std::string& hdi, const std::string& font, const std::string& save_dir, const std::string& out) {
    const vp::Options options = vp::parse_options({"--hdi", hdi, "--font-bmp", font, "--title", "--save-dir", save_dir});
    const vp::Bytes image = vp::read_file(hdi, vp::kHdiVolumeEnd);
    const vp::Fat12 volume(image);
    const vp::Bytes op = volume.game_file("ZEPHRAEDDAT");
    vp::MainAssets assets;
    vp::load_game_data(assets, options, op, &volume);
    const vp::PiImage op1 = vp::decode_pi(vp::archive_member(op, "OP1.PI"));
    const vp::Bytes sl_bytes = vp::archive_member(op, "SL.CD2");
    const vp::PiImage slb1 = vp::decode_pi(vp::archive_member(op, "SLB1.PI"));
    const vp::Bytes car_bytes = vp::archive_member(op, "CAR.CD2");
    const vp::Bytes sft2_bytes = vp::archive_member(op, "SFT2.CD2");
    const vp::Bytes sft1_bytes = vp::archive_member(op, "SFT1.CD2");
    const vp::CdgSheet sft1(sft1_bytes), sft2(sft2_bytes), car(car_bytes), sl(sl_bytes);
    vp::FrontEnd front(op1, sft1, sft2, car, slb1, sl, &assets);
    front.enable_configuration();
    front.frame = front.render();
    write_frame(out + "/menu.frame", front.frame);
    front.menu.handle(vp::menu::Input::down);
    front.frame = front.render();
    write_frame(out + "/down.frame", front.frame);
    return 0;
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

constexpr std::uint32_t frame_width = 640;
constexpr std::uint32_t frame_height = 400;

// A screen shot of xwd -root in ZPixmap with 24 or 32 bits a pixel, read as 0xRRGGBB.
struct Screen {
    std::vector<std::uint8_t> xwd;
    std::uint32_t width = 0, height = 0, byte_order = 0, bits = 0, line = 0;
    std::uint64_t start = 0;

    std::uint32_t operator()(std::uint32_t x, std::uint32_t y) const {
        // Pixels of 3 or 4 bytes; the colour is the low 24 bits of the pixel value.
        const std::size_t size = bits / 8;
        const std::size_t at = static_cast<std::size_t>(start + std::uint64_t{y} * line + std::uint64_t{x} * size);
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < size; ++i) {
            v |= std::uint32_t{xwd[at + i]} << (8 * (byte_order == 0 ? i : size - 1 - i));
        }
        return v & 0xFFFFFF;
    }
};

// The frame file written by expect, read as 0xRRGGBB.
struct Picture {
    std::vector<std::uint8_t> raw;
    std::uint32_t operator()(std::uint32_t x, std::uint32_t y) const {
        const std::size_t at = (std::size_t{y} * frame_width + x) * 4;
        return (std::uint32_t{raw[at]} | (std::uint32_t{raw[at + 1]} << 8) | (std::uint32_t{raw[at + 2]} << 16)) &
               0xFFFFFF;
    }
};

// False (with the message printed) when the file is not a screen shot the tool reads.
bool load_screen(const std::string& xwd_path, Screen& screen) {
    screen.xwd = vesk::test::read_bytes(xwd_path);
    const std::vector<std::uint8_t>& xwd = screen.xwd;
    if (xwd.size() < 100) {
        std::cerr << "vesk-xwd: unsupported screen shot\n";
        return false;
    }
    const std::uint32_t header = be32(xwd, 0);
    const std::uint32_t format = be32(xwd, 8);
    screen.width = be32(xwd, 16);
    screen.height = be32(xwd, 20);
    screen.byte_order = be32(xwd, 28);
    screen.bits = be32(xwd, 44);
    screen.line = be32(xwd, 48);
    const std::uint32_t red = be32(xwd, 56), green = be32(xwd, 60), blue = be32(xwd, 64);
    const std::uint32_t colors = be32(xwd, 76);
    screen.start = std::uint64_t{header} + std::uint64_t{colors} * 12;
    if (format != 2 || (screen.bits != 32 && screen.bits != 24) || red != 0xFF0000 || green != 0xFF00 ||
        blue != 0xFF || screen.width == 0 || screen.height == 0 ||
        std::uint64_t{screen.line} < std::uint64_t{screen.width} * (screen.bits / 8) ||
        screen.start + std::uint64_t{screen.line} * screen.height > xwd.size()) {
        std::cerr << "vesk-xwd: unsupported screen shot\n";
        return false;
    }
    return true;
}

// False (with the message printed) when either file is not what the tool reads.
bool load(const std::string& xwd_path, const std::string& frame_path, Screen& screen, Picture& frame) {
    frame.raw = vesk::test::read_bytes(frame_path);
    if (frame.raw.size() != std::size_t{frame_width} * frame_height * 4) {
        std::cerr << "vesk-xwd: the frame file is not 640x400 pixels\n";
        return false;
    }
    return load_screen(xwd_path, screen);
}

int find_doubled(const Screen& screen, const Picture& frame) {
    for (std::uint32_t oy = 0; oy + 2 * frame_height <= screen.height; ++oy) {
        for (std::uint32_t ox = 0; ox + 2 * frame_width <= screen.width; ++ox) {
            bool same = true;
            for (std::uint32_t y = 0; y < 2 * frame_height && same; ++y) {
                for (std::uint32_t x = 0; x < 2 * frame_width && same; ++x) {
                    same = screen(ox + x, oy + y) == frame(x / 2, y / 2);
                }
            }
            if (same) {
                std::cout << "found at " << ox << "," << oy << '\n';
                return 0;
            }
        }
    }
    return 1;
}

// The screen shot and the frame as images.
vesk::test::Image image_of(const Screen& screen) {
    vesk::test::Image image{screen.width, screen.height, {}};
    image.pixels.reserve(std::size_t{screen.width} * screen.height);
    for (std::uint32_t y = 0; y < screen.height; ++y) {
        for (std::uint32_t x = 0; x < screen.width; ++x) image.pixels.push_back(screen(x, y));
    }
    return image;
}

vesk::test::Image image_of(const Picture& frame) {
    vesk::test::Image image{frame_width, frame_height, {}};
    for (std::uint32_t y = 0; y < frame_height; ++y) {
        for (std::uint32_t x = 0; x < frame_width; ++x) image.pixels.push_back(frame(x, y));
    }
    return image;
}

// X,Y,W,H; false (with the message printed) when the text is not one.
bool rectangle_of(const std::string& text, vesk::test::Rect& r) {
    char end = 0;
    if (std::sscanf(text.c_str(), "%u,%u,%u,%u%c", &r.x, &r.y, &r.width, &r.height, &end) != 4) {
        std::cerr << "vesk-xwd: the rectangle " << text << " is not X,Y,W,H\n";
        return false;
    }
    return true;
}

int find_in(const Screen& screen, const Picture& frame, const std::string& rectangle) {
    vesk::test::Rect within;
    if (!rectangle_of(rectangle, within)) return 2;
    const vesk::test::PictureSearch found = vesk::test::find_picture(image_of(screen), image_of(frame), within);
    if (!found.picture) {
        std::cerr << "vesk-xwd: " << found.reason << '\n';
        return 1;
    }
    const vesk::test::Rect& p = *found.picture;
    std::cout << p.x << ' ' << p.y << ' ' << p.width << ' ' << p.height << '\n';
    return 0;
}

// The picture of a waiting game over a black frame: the band and the line, dimmed black elsewhere.
int waiting(const std::string& xwd_path, const std::string& font_path, const std::string& rectangle) {
    vesk::test::Rect picture;
    if (!rectangle_of(rectangle, picture)) return 2;
    Screen screen;
    if (!load_screen(xwd_path, screen)) return 2;
    const vp::dialog::Font font(vp::read_file(font_path));
    std::vector<std::uint32_t> drawn;
    vp::window_wait::draw(vp::blank_frame(frame_width, frame_height, false), font, drawn);
    vesk::test::Image over{frame_width, frame_height, {}};
    for (const std::uint32_t p : drawn) over.pixels.push_back(p & 0xFFFFFF);
    const vp::window_wait::Layout at = vp::window_wait::layout(frame_width, frame_height);
    const std::string fault = vesk::test::dimmed_fault(image_of(screen), picture, over, at.band_top, at.band_bottom);
    if (!fault.empty()) {
        std::cerr << "vesk-xwd: " << fault << '\n';
        return 1;
    }
    std::cout << "waiting\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 5 && args[0] == "expect") return expect(args[1], args[2], args[3], args[4]);
        if (args.size() == 4 && args[0] == "waiting") return waiting(args[1], args[2], args[3]);
        if (args.size() == 3 || (args.size() == 5 && args[3] == "--in")) {
            if (args[0] == "find") {
                Screen screen;
                Picture frame;
                if (!load(args[1], args[2], screen, frame)) return 2;
                return args.size() == 3 ? find_doubled(screen, frame) : find_in(screen, frame, args[4]);
            }
        }
        std::cerr << "usage: vesk-xwd expect GAME.hdi FONT.bmp SAVE_DIR OUT_DIR | find SCREEN.xwd EXPECTED.frame "
                     "[--in X,Y,W,H] | waiting SCREEN.xwd FONT.bmp X,Y,W,H\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vesk-xwd: " << e.what() << '\n';
        return 2;
    }
}
