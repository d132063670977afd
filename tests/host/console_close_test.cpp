// The console closer: which events it takes, one close per run, and the console close that waits
// for the game's save, with the handler on a thread of its own as the system runs it.

#include "host/console_close.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace cc = vesk::portable::console_close;
namespace ww = vesk::portable::win32_window;

namespace {

const auto window = reinterpret_cast<ww::Window>(std::uintptr_t{0x1000});

// The posts a closer made, readable from the test's thread while a handler thread posts.
struct Posts {
    std::mutex mutex;
    std::vector<ww::Window> windows;
    cc::Closer::Post post() {
        return [this](ww::Window w) {
            const std::lock_guard<std::mutex> lock(mutex);
            windows.push_back(w);
        };
    }
    std::size_t count() {
        const std::lock_guard<std::mutex> lock(mutex);
        return windows.size();
    }
};

constexpr std::uint32_t logoff_event = 5;
constexpr std::uint32_t shutdown_event = 6;

}  // namespace

TEST(ConsoleClose, WithoutAnOpenWindowEveryEventIsLeftToTheSystem) {
    Posts posts;
    cc::Closer closer(posts.post());
    for (std::uint32_t event : {cc::ctrl_c_event, cc::ctrl_break_event, cc::ctrl_close_event}) {
        EXPECT_FALSE(closer.handle(event)) << event;
    }
    // A run that ended by its own close: the process is on its way out, the system may end it.
    closer.opened(window);
    closer.finished();
    for (std::uint32_t event : {cc::ctrl_c_event, cc::ctrl_break_event, cc::ctrl_close_event}) {
        EXPECT_FALSE(closer.handle(event)) << event;
    }
    EXPECT_EQ(posts.count(), 0u);
}

TEST(ConsoleClose, TheFirstEventPostsOneCloseAndLaterOnesChangeNothing) {
    for (std::uint32_t first : {cc::ctrl_c_event, cc::ctrl_break_event}) {
        Posts posts;
        cc::Closer closer(posts.post());
        closer.opened(window);
        EXPECT_FALSE(closer.handle(logoff_event));
        EXPECT_FALSE(closer.handle(shutdown_event));
        EXPECT_EQ(posts.count(), 0u);
        EXPECT_TRUE(closer.handle(first));
        ASSERT_EQ(posts.count(), 1u);
        EXPECT_EQ(posts.windows[0], window);
        EXPECT_TRUE(closer.handle(cc::ctrl_c_event));
        EXPECT_TRUE(closer.handle(cc::ctrl_break_event));
        closer.finished();
        // Still taken after the save: a second Ctrl-C must not turn the exit into the system's.
        EXPECT_TRUE(closer.handle(cc::ctrl_c_event));
        EXPECT_TRUE(closer.handle(cc::ctrl_close_event));
        EXPECT_EQ(posts.count(), 1u);
        // A window opened again starts over.
        closer.opened(window);
        EXPECT_TRUE(closer.handle(cc::ctrl_c_event));
        EXPECT_EQ(posts.count(), 2u);
    }
}

// The console's close returns only once the game's thread says its run is over.
TEST(ConsoleClose, TheConsoleCloseWaitsForTheRunToFinish) {
    Posts posts;
    cc::Closer closer(posts.post(), std::chrono::hours(1));
    closer.opened(window);
    std::atomic<bool> finishing{false};
    std::atomic<bool> returned_early{false};
    std::thread handler([&] {
        EXPECT_TRUE(closer.handle(cc::ctrl_close_event));
        if (!finishing) returned_early = true;
    });
    while (posts.count() == 0) std::this_thread::yield();
    // A second event on another thread while the first waits: taken, no second close.
    EXPECT_TRUE(closer.handle(cc::ctrl_c_event));
    finishing = true;
    closer.finished();
    handler.join();
    EXPECT_FALSE(returned_early);
    EXPECT_EQ(posts.count(), 1u);
}

TEST(ConsoleClose, TheConsoleCloseGivesUpAfterItsBound) {
    Posts posts;
    cc::Closer closer(posts.post(), std::chrono::milliseconds(1));
    closer.opened(window);
    EXPECT_TRUE(closer.handle(cc::ctrl_close_event));  // the game never finishes
    EXPECT_EQ(posts.count(), 1u);
    EXPECT_LT(cc::close_wait, std::chrono::seconds(5));
}
