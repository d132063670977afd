/*
 * Implements the fake waveOut as static functions, gathered in FakeWaveOutCalls, that api() hands
 * to the device. Each call finds the installed FakeWaveOut through a file-level pointer that its
 * constructor sets and its destructor clears. Every call is logged, checked against the header
 * protocol, and can fail at a chosen call number with a chosen code. Written headers wait in a
 * queue until a test completes them or reset drains them; their frames then move to the played
 * record and the callback gets wom_done. The mutex guards the queue and both frame records, so
 * buffers may be completed from a thread other than the writer's.
 */
#include "support/fake_winmm.hpp"

#include <cstring>
#include <stdexcept>

namespace vesk::test {

namespace audio = vesk::portable::audio;
using vesk::portable::pmd::StereoSample;

namespace {

// The single installed fake; while it is null, every call throws std::logic_error.
FakeWaveOut* current = nullptr;

// Copies whole stereo frames out of the header's buffer: the length is divided by the sample size,
// so a trailing partial frame is dropped.
std::vector<StereoSample> frames_of(const audio::WaveHeader& header) {
    std::vector<StereoSample> frames(header.length / sizeof(StereoSample));
    std::memcpy(frames.data(), header.data, frames.size() * sizeof(StereoSample));
    return frames;
}

}  // namespace

// A friend of FakeWaveOut, so these statics can reach its private queue and frame records.
struct FakeWaveOutCalls {
    static FakeWaveOut& fake() {
        if (current == nullptr) throw std::logic_error("no fake waveOut installed");
        return *current;
    }
    // The shared argument check of the header calls: the handle must be this fake's, the header
    // non-null and the size that of WaveHeader. Any mismatch counts one violation.
    static bool good(FakeWaveOut& f, audio::WaveHandle handle, audio::WaveHeader* header, std::uint32_t size) {
        const bool ok = handle == f.handle() && header != nullptr && size == sizeof(audio::WaveHeader);
        if (!ok) ++f.violations;
        return ok;
    }
    static std::uint32_t open(audio::WaveHandle* handle, std::uint32_t device, const audio::WaveFormat* format,
                              audio::WaveCallback callback, std::uintptr_t instance, std::uint32_t flags) {
        FakeWaveOut& f = fake();
        f.calls.push_back("open");
        f.device = device;
        f.format = *format;
        f.callback = callback;
        f.instance = instance;
        f.flags = flags;
        // The call and its arguments are recorded even when it fails; a failed open leaves *handle
        // untouched and sends no wom_open.
        if (f.open_result != 0) return f.open_result;
        *handle = f.handle();
        // wom_open reaches the device synchronously, before open returns.
        callback(*handle, audio::wom_open, instance, 0, 0);
        return 0;
    }
    static std::uint32_t prepare(audio::WaveHandle handle, audio::WaveHeader* header, std::uint32_t size) {
        FakeWaveOut& f = fake();
        f.calls.push_back("prepare " + std::to_string(header->user));
        // A failed argument check returns before the prepare counter moves, so it does not count
        // toward prepare_fail_at.
        if (!good(f, handle, header, size)) return 11;
        // The post-increment compares the count before this call, so prepare_fail_at 0 fails the
        // first prepare, and -1 never matches; the failing prepare leaves the header unprepared.
        if (f.prepares++ == f.prepare_fail_at) return f.prepare_result;
        header->flags |= audio::header_prepared;
        return 0;
    }
    static std::uint32_t write(audio::WaveHandle handle, audio::WaveHeader* header, std::uint32_t size) {
        FakeWaveOut& f = fake();
        f.calls.push_back("write " + std::to_string(header->user));
        if (!good(f, handle, header, size)) return 11;
        // Counted like prepare; the failing write neither queues the header nor records its
        // frames.
        if (f.writes++ == f.write_fail_at) return f.write_result;
        std::lock_guard<std::mutex> lock(f.mutex_);
        // A write needs a prepared, not yet queued header of exactly 4096 bytes; anything else is
        // a violation.
        if ((header->flags & audio::header_prepared) == 0 || (header->flags & audio::header_in_queue) != 0 ||
            header->length != 4096) {
            ++f.violations;
            return 33;
        }
        // Clearing done makes a header reused after completion look in flight again.
        header->flags = (header->flags | audio::header_in_queue) & ~audio::header_done;
        f.queue_.push_back(header);
        // The frames are copied now, so later changes to the buffer leave written() unchanged.
        f.written_.push_back(frames_of(*header));
        return 0;
    }
    static std::uint32_t reset(audio::WaveHandle handle) {
        FakeWaveOut& f = fake();
        f.calls.push_back("reset");
        // A wrong handle counts a violation, but the reset still goes ahead.
        if (handle != f.handle()) ++f.violations;
        // A failing reset leaves every buffer queued and sends no callbacks.
        if (f.reset_result != 0) return f.reset_result;
        // complete_all releases the mutex before each callback, so the device's wom_done handler
        // can call back into the fake.
        f.complete_all();
        return 0;
    }
    static std::uint32_t unprepare(audio::WaveHandle handle, audio::WaveHeader* header, std::uint32_t size) {
        FakeWaveOut& f = fake();
        f.calls.push_back("unprepare " + std::to_string(header->user));
        if (!good(f, handle, header, size)) return 11;
        std::lock_guard<std::mutex> lock(f.mutex_);
        // The protocol fault is checked before unprepare_result, so it wins over a scripted
        // failure.
        if ((header->flags & audio::header_in_queue) != 0) {
            ++f.violations;
            return 33;
        }
        if (f.unprepare_result != 0) return f.unprepare_result;
        header->flags &= ~audio::header_prepared;
        return 0;
    }
    static std::uint32_t close(audio::WaveHandle handle) {
        FakeWaveOut& f = fake();
        f.calls.push_back("close");
        if (handle != f.handle()) ++f.violations;
        if (f.close_result != 0) return f.close_result;
        // queued_buffers takes the mutex itself, which is why close holds no lock here.
        if (f.queued_buffers() != 0) {
            ++f.violations;
            return 33;
        }
        // Only a successful close sends wom_close, through the callback and instance recorded by
        // open.
        f.callback(handle, audio::wom_close, f.instance, 0, 0);
        return 0;
    }
};

// A second live fake throws, keeping the single global pointer unambiguous.
FakeWaveOut::FakeWaveOut() {
    if (current != nullptr) throw std::logic_error("a fake waveOut is installed already");
    current = this;
}

FakeWaveOut::~FakeWaveOut() { current = nullptr; }

audio::Api FakeWaveOut::api() const {
    return audio::Api{FakeWaveOutCalls::open,  FakeWaveOutCalls::prepare,   FakeWaveOutCalls::write,
                      FakeWaveOutCalls::reset, FakeWaveOutCalls::unprepare, FakeWaveOutCalls::close,
                      nullptr};
}

// The handle is the fake's own address, so the checks compare handles with no lookup table.
audio::WaveHandle FakeWaveOut::handle() const {
    return reinterpret_cast<audio::WaveHandle>(const_cast<FakeWaveOut*>(this));
}

// Returns a copy taken under the lock, so a test can read it while another thread completes
// buffers.
std::vector<std::vector<StereoSample>> FakeWaveOut::written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

std::vector<std::vector<StereoSample>> FakeWaveOut::played() {
    std::lock_guard<std::mutex> lock(mutex_);
    return played_;
}

std::size_t FakeWaveOut::queued_buffers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

std::vector<std::uintptr_t> FakeWaveOut::queued_indices() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uintptr_t> indices;
    for (const audio::WaveHeader* header : queue_) indices.push_back(header->user);
    return indices;
}

// The caller holds lock on mutex_ and it points into queue_. The entry is removed, its frames
// recorded and its flags set to done while locked. The lock is released before the callback, whose
// first parameter is the header's address, so the callback runs unlocked. It always returns true
// so callers can return its result.
bool FakeWaveOut::complete(std::deque<audio::WaveHeader*>::iterator it, std::unique_lock<std::mutex>& lock) {
    audio::WaveHeader* header = *it;
    queue_.erase(it);
    played_.push_back(frames_of(*header));
    header->flags = (header->flags | audio::header_done) & ~audio::header_in_queue;
    lock.unlock();
    callback(handle(), audio::wom_done, instance, reinterpret_cast<std::uintptr_t>(header), 0);
    return true;
}

bool FakeWaveOut::complete_next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    return complete(queue_.begin(), lock);
}

bool FakeWaveOut::complete_index(std::uintptr_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        // Matches on the header's user value, searching from the oldest buffer.
        if ((*it)->user == index) return complete(it, lock);
    }
    return false;
}

std::size_t FakeWaveOut::complete_all() {
    std::size_t count = 0;
    while (complete_next()) ++count;
    return count;
}

}  // namespace vesk::test
