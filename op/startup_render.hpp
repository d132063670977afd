#pragma once
// The picture of the logo and title scene: two emulated 640x400 graphics pages of 4-bit colour
// indices, a background copy, six picture slots, the loaded sprite sheets and the 16-colour
// palette with the scene's tone applied. The front end applies every scene event to it before
// anything else sees the event and asks it for the shown page as RGB. It has no timing or sound.
//
// It accepts exactly the lower-case picture names the scene emits. The notebook LCD palette is
// not built: only its precondition is checked, and palettes always follow the tone rule.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/main.hpp"
#include "data/sprite_sheet.hpp"
#include "op/startup_scene.hpp"

namespace vesk::portable::op_startup {

inline constexpr std::int32_t page_width = 640;
inline constexpr std::int32_t page_height = 400;
inline constexpr std::size_t page_bytes = 256000;
inline constexpr std::size_t rgb_bytes = 768000;

class Renderer {
public:
    using PortQuery = std::function<std::uint8_t(std::uint32_t)>;

    // std::invalid_argument "LCD palette requires notebook query input" with a non-zero notebook
    // flag and no query. The assets must outlive the renderer.
    explicit Renderer(const Assets& assets, std::uint16_t notebook = 0, PortQuery port_query = {});

    // Applies one scene event. Failures: std::invalid_argument "startup PI resource" (a picture
    // name the scene never emits) and "startup RGB palette" (a palette of other than 48 bytes);
    // std::logic_error "startup PI slot" (an empty slot or a picture whose pixels disagree with
    // its size) and "startup background absent"; std::out_of_range "startup fireworks pattern"
    // (a pattern beyond the loaded cels), "startup page" (a page other than 0 or 1) and the
    // standard out-of-range failure for slot and sheet indices. A failing event changes nothing,
    // except that a picture or sprite may be partly drawn.
    void apply(const Event& event);

    // The shown page, 640 x 400 pixels of red, green and blue: 768,000 bytes.
    Bytes rgb() const;

    const Assets& assets;
    std::array<Bytes, 2> pages;
    Bytes background;  // empty or one page
    std::array<const PiImage*, 6> slots{};
    std::vector<sprite::Sheet> sheets;  // in load order
    std::array<std::uint8_t, 48> palette{};  // 4-bit levels with the tone applied
    std::uint32_t shown_page = 0;
    std::uint32_t access_page = 0;
    std::uint16_t notebook = 0;
    PortQuery port_query;

private:
    const PiImage& picture_named(const Bytes& name) const;
    void draw_picture(std::int32_t x, std::int32_t y, std::int32_t slot);
    void draw_sprite(std::int32_t x, std::int32_t y, std::int32_t pattern);
    void show_palette(std::int32_t tone, const Bytes& payload);
};

}  // namespace vesk::portable::op_startup
