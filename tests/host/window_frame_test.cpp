// The whole window's rectangle through a frame told late: what SDL is told when a rectangle is
// asked for with the frame known, before it, and once it is told.

#include "host/window_frame.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace ww = vesk::portable::win32_window;
namespace wf = vesk::portable::window_frame;

// openbox's frame: a pixel on each side, a 20-pixel title bar and a 5-pixel handle below.
constexpr ww::Rect openbox{1, 20, 1, 5};
// A window that opened with a 1280x800 client on a 1920x1080 screen, frame included.
constexpr ww::Rect placement{319, 127, 1601, 952};

}  // namespace

// With the frame known the client fits the rectangle at once (a window without a frame, such as a
// popup, has its whole rectangle as client); nothing waits for a frame.
TEST(WindowFrame, AKnownFrameIsTakenOffTheClientAtOnce) {
    struct Case {
        const char* name;
        std::optional<ww::Rect> frame;
        bool move;
        bool size;
        wf::Placing placing;
    };
    const Case cases[] = {
        {"openbox's frame", openbox, true, true, {placement, 1280, 800, true, true}},
        {"only the size", openbox, false, true, {placement, 1280, 800, false, true}},
        {"no frame", ww::Rect{}, true, true, {placement, 1282, 825, true, true}},
        {"smaller than the frame", openbox, true, true, {{10, 10, 11, 30}, 1, 1, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wf::Kept kept;
        EXPECT_EQ(wf::ask(kept, c.placing.outer, c.move, c.size, c.frame), c.placing);
        EXPECT_FALSE(kept.waiting);
        EXPECT_EQ(wf::told(kept, openbox), std::nullopt);
    }
}

// Before the window manager has told its frame (a window not shown yet), the client is the whole
// rectangle for now; once the frame is told the client is made to fit the rectangle, in the same
// place, once: a placement read back opens the same client.
TEST(WindowFrame, ARectangleAskedBeforeTheFrameIsFittedOnceTheFrameIsTold) {
    wf::Kept kept;
    EXPECT_EQ(wf::ask(kept, placement, true, true, std::nullopt), (wf::Placing{placement, 1282, 825, true, true}));
    EXPECT_TRUE(kept.waiting);
    // A window manager that tells no frame leaves the client as it is, and the rectangle waits.
    EXPECT_EQ(wf::told(kept, ww::Rect{}), std::nullopt);
    EXPECT_EQ(wf::told(kept, openbox), (wf::Placing{placement, 1280, 800, true, true}));
    EXPECT_FALSE(kept.waiting);
    EXPECT_EQ(wf::told(kept, openbox), std::nullopt);
}

// Several asks before the frame: the last rectangle counts, placed and sized as any of them
// asked; one asked once the frame is known ends the wait.
TEST(WindowFrame, TheLastRectangleAskedBeforeTheFrameCounts) {
    wf::Kept kept;
    wf::ask(kept, placement, true, true, std::nullopt);
    const ww::Rect resized{319, 127, 1321, 852};
    EXPECT_EQ(wf::ask(kept, resized, false, true, std::nullopt), (wf::Placing{resized, 1002, 725, false, true}));
    EXPECT_EQ(wf::told(kept, openbox), (wf::Placing{resized, 1000, 700, true, true}));

    wf::Kept moved_only;
    wf::ask(moved_only, placement, true, false, std::nullopt);
    EXPECT_EQ(wf::told(moved_only, openbox), (wf::Placing{placement, 1280, 800, true, false}));

    wf::Kept superseded;
    wf::ask(superseded, placement, true, true, std::nullopt);
    wf::ask(superseded, resized, true, true, openbox);
    EXPECT_FALSE(superseded.waiting);
    EXPECT_EQ(wf::told(superseded, openbox), std::nullopt);
}
