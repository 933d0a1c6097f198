// The directory watch when inotify's event queue overflows. It lowers the
// machine's fs.inotify.max_queued_events for a moment, so it needs root and
// lives with the other tests that change the machine.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "directory_watch_test_support.hpp"
#include "platform/directory_watch.hpp"
#include "platform/temp_dir.hpp"
#include "platform/wakeup.hpp"

namespace fs = std::filesystem;

namespace {

using directory_watch_test::far_away;
using directory_watch_test::write_file;

// inotify's limit on the events a queue holds is taken when the queue is
// made; lowered for the queue made in this object's lifetime and put back
// at once, so that little else on the machine gets a queue that small (and
// whatever does is only told to re-scan sooner).
class queued_event_limit {
public:
    explicit queued_event_limit(int lowered) {
        std::ifstream(file_) >> old_;
        if (old_.empty()) return;
        std::ofstream(file_) << lowered;
        int now = 0;
        std::ifstream(file_) >> now;
        lowered_ = now == lowered;
        if (!lowered_) why_ = std::strerror(errno);
    }
    queued_event_limit(const queued_event_limit&) = delete;
    queued_event_limit& operator=(const queued_event_limit&) = delete;
    ~queued_event_limit() {
        if (!old_.empty()) std::ofstream(file_) << old_;
    }
    bool lowered() const { return lowered_; }
    const std::string& why() const { return why_; }

private:
    static constexpr const char* file_ = "/proc/sys/fs/inotify/max_queued_events";
    std::string old_;
    std::string why_ = "cannot read it";
    bool lowered_ = false;
};

// More events than the queue holds: the kernel drops the rest and queues
// an overflow, which is no loss of the watch. One wait reports one change
// (the caller's one re-scan covers what was dropped), keeps the watch, and
// leaves nothing queued, so the next wait sleeps instead of spinning.
TEST(directory_watch_posix, an_overflowed_queue_is_one_change_and_the_watch_goes_on) {
    if (::geteuid() != 0) GTEST_SKIP() << "lowering fs.inotify.max_queued_events needs root";
    const auto scratch = platform::temp_dir::create();
    const fs::path watched = scratch.path() / "watched";
    fs::create_directory(watched);
    const platform::wakeup wake;
    std::optional<platform::directory_watch> watch;
    {
        const queued_event_limit small_queue(4);
        if (!small_queue.lowered()) {
            GTEST_SKIP() << "cannot lower /proc/sys/fs/inotify/max_queued_events: " << small_queue.why();
        }
        watch.emplace(watched);
    }
    ASSERT_TRUE(watch->watching());

    for (int i = 0; i < 64; ++i) write_file(watched / ("burst" + std::to_string(i)));
    EXPECT_EQ(watch->wait(far_away, wake), platform::watch_wait_end::changed);
    EXPECT_TRUE(watch->watching());
    EXPECT_EQ(watch->wait(std::chrono::milliseconds(0), wake), platform::watch_wait_end::timed_out);

    write_file(scratch.path() / "outside");
    fs::rename(scratch.path() / "outside", watched / "arrived");
    EXPECT_EQ(watch->wait(far_away, wake), platform::watch_wait_end::changed);
}

}  // namespace
