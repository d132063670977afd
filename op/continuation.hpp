#pragma once
// The continuation queue of the OP scenes. The PC-98 program's title code is sequential and
// waits for the display in the middle of its loops; a scene reproduces it without a thread as a
// chain of continuations. A continuation does the work up to the next wait, queues what follows
// the wait, arms the wait and returns; a loop is a continuation that queues itself. The scene
// drains the queue while none of its waits is pending, so continuations queued without a wait
// run in the same drain. Each scene keeps its own wait rules; this holds only the order.

#include <cstddef>
#include <deque>
#include <functional>
#include <stdexcept>
#include <utility>

namespace vesk::portable::continuation {

using Step = std::function<void()>;

class Queue {
public:
    // Appends a step after everything queued. An empty step is a logic error
    // "empty continuation": nothing is ever queued empty.
    void push(Step step) {
        if (!step) {
            throw std::logic_error("empty continuation");
        }
        steps_.push_back(std::move(step));
    }

    // Takes steps from the front and runs them, one after the other, while `ready()` holds and
    // steps remain. `ready` is asked again after every step, since a step may arm a wait.
    template <typename Ready>
    void drain(Ready&& ready) {
        while (!steps_.empty() && ready()) {
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step();
        }
    }

    bool empty() const { return steps_.empty(); }
    std::size_t size() const { return steps_.size(); }

private:
    std::deque<Step> steps_;
};

}  // namespace vesk::portable::continuation
