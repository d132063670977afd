// Pictures for the window test on a virtual X display:
//   vesk-xwd expect GAME.hdi FONT.bmp SAVE_DIR OUT_DIR
//       writes OUT_DIR/menu.frame and OUT_DIR/down.frame: the title menu as the window shows it
//       (with the options of SAVE_DIR's configuration), cursor on the first item and after one
//       Down; 640x400 XRGB pixels, little-endian, rows top-down.
//   vesk-xwd find SCREEN.xwd EXPECTED.frame
//       exit status 0 when the screen shot (xwd -root) holds the frame at twice its size at some
//       position, 1 when not, 2 on bad input.

#include "app/loading.hpp"
#include "app/main.hpp"
#include "app/options.hpp"
#include "app/fat12.hpp"
#include "app/par_archive.hpp"
#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "frontend/view_render.hpp"
#include "frontend/view_state.hpp"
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

int find(const std::string& xwd_path, const std::string& frame_path) {
    const std::vector<std::uint8_t> xwd = vesk::test::read_bytes(xwd_path);
    const std::vector<std::uint8_t> raw = vesk::test::read_bytes(frame_path);
    if (xwd.size() < 100 || raw.size() != 640u * 400u * 4u) return 2;
    const std::uint32_t header = be32(xwd, 0);
    const std::uint32_t format = be32(xwd, 8);
    const std::uint32_t width = be32(xwd, 16);
    const std::uint32_t height = be32(xwd, 20);
    const std::uint32_t byte_order = be32(xwd, 28);
    const std::uint32_t bits = be32(xwd, 44);
    const std::uint32_t line = be32(xwd, 48);
    const std::uint32_t red = be32(xwd, 56), green = be32(xwd, 60), blue = be32(xwd, 64);
    const std::uint32_t colors = be32(xwd, 76);
    const std::uint64_t start = std::uint64_t{header} + std::uint64_t{colors} * 12;
    if (format != 2 || (bits != 32 && bits != 24) || red != 0xFF0000 || green != 0xFF00 || blue != 0xFF || width < 1280 ||
        height < 800 || std::uint64_t{line} < std::uint64_t{width} * (bits / 8) ||
        start + std::uint64_t{line} * height > xwd.size()) {
        std::cerr << "vesk-xwd: unsupported screen shot\n";
        return 2;
    }
    const auto screen = [&](std::uint32_t x, std::uint32_t y) {
        // Pixels of 3 or 4 bytes; the colour is the low 24 bits of the pixel value.
        const std::size_t size = bits / 8;
        const std::size_t at = static_cast<std::size_t>(start + std::uint64_t{y} * line + std::uint64_t{x} * size);
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < size; ++i) {
            v |= std::uint32_t{xwd[at + i]} << (8 * (byte_order == 0 ? i : size - 1 - i));
        }
        return v & 0xFFFFFF;
    };
    const auto frame = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (std::size_t{y} * 640 + x) * 4;
        return (std::uint32_t{raw[at]} | (std::uint32_t{raw[at + 1]} << 8) | (std::uint32_t{raw[at + 2]} << 16)) &
               0xFFFFFF;
    };
    for (std::uint32_t oy = 0; oy + 800 <= height; ++oy) {
        for (std::uint32_t ox = 0; ox + 1280 <= width; ++ox) {
            bool same = true;
            for (std::uint32_t y = 0; y < 800 && same; ++y) {
                for (std::uint32_t x = 0; x < 1280 && same; ++x) same = screen(ox + x, oy + y) == frame(x / 2, y / 2);
            }
            if (same) {
                std::cout << "found at " << ox << "," << oy << '\n';
                return 0;
            }
        }
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 5 && args[0] == "expect") return expect(args[1], args[2], args[3], args[4]);
        if (args.size() == 3 && args[0] == "find") return find(args[1], args[2]);
        std::cerr << "usage: vesk-xwd expect GAME.hdi FONT.bmp SAVE_DIR OUT_DIR | find SCREEN.xwd EXPECTED.frame\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vesk-xwd: " << e.what() << '\n';
        return 2;
    }
}
