#include "host/console_close.hpp"

#include <utility>

namespace vesk::portable::console_close {

Closer::Closer(Post post, std::chrono::milliseconds wait) : post_(std::move(post)), wait_(wait) {}

void Closer::opened(win32_window::Window window) {
    const std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::open;
    window_ = window;
    closing_ = false;
}

void Closer::finished() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        state_ = State::finished;
        window_ = nullptr;
    }
    changed_.notify_all();
}

bool Closer::handle(std::uint32_t event) {
    if (event != ctrl_c_event && event != ctrl_break_event && event != ctrl_close_event) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // A run that closed on its own leaves the event to the system; one this closer closed keeps
    // taking them until the process is gone, so that a second Ctrl-C cannot change its status.
    if (state_ == State::idle || (state_ == State::finished && !closing_)) return false;
    if (state_ == State::open && !closing_) {
        closing_ = true;
        post_(window_);
    }
    if (event == ctrl_close_event) {
        changed_.wait_for(lock, wait_, [this] { return state_ == State::finished; });
    }
    return true;
}

}  // namespace vesk::portable::console_close
