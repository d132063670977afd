#include "op/continuation.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/expect_throw.hpp"

namespace vesk::portable::continuation {
namespace {

// A loop that queues itself and waits after each pass, as the scenes write their frames.
struct Looper {
    Queue queue;
    std::string log;
    int waiting = 0;
    int passes = 0;

    void pass() {
        log += "p" + std::to_string(passes);
        if (++passes < 3) queue.push([this] { pass(); });
        waiting = 1;
    }
    void drain() {
        queue.drain([this] { return waiting == 0; });
    }
};

TEST(ContinuationQueue, RunsInOrderAndStopsAtEachWait) {
    Looper looper;
    looper.queue.push([&] { looper.log += "a"; });
    looper.queue.push([&] {
        looper.log += "b";
        looper.queue.push([&] { looper.log += "c"; });  // queued without a wait: same drain
    });
    looper.queue.push([&] { looper.pass(); });
    looper.queue.push([&] { looper.log += "d"; });
    looper.drain();
    EXPECT_EQ(looper.log, "abp0");
    EXPECT_EQ(looper.queue.size(), 3u);  // d, c, then the loop's next pass
    looper.drain();                      // still waiting: nothing runs
    EXPECT_EQ(looper.log, "abp0");
    looper.waiting = 0;
    looper.drain();
    EXPECT_EQ(looper.log, "abp0dcp1");
    looper.waiting = 0;
    looper.drain();
    EXPECT_EQ(looper.log, "abp0dcp1p2");
    EXPECT_TRUE(looper.queue.empty());
}

TEST(ContinuationQueue, RefusesAnEmptyStep) {
    Queue queue;
    vesk::test::expect_throw_message<std::logic_error>([&] { queue.push(Step{}); }, "empty continuation");
    EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace vesk::portable::continuation
