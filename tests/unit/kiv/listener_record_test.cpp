// The listener record through a real file, and what makes it read as
// listening: for kiv's own records the lock their listener holds, for
// records others wrote a running process with the pid.

#include <gtest/gtest.h>

#include "listener_record.hpp"
#include "platform/owned_file.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"

namespace {

TEST(listener_record, a_written_record_reads_back_unchanged) {
    const auto dir = platform::temp_dir::create();
    const auto parsed = kiv::parse_listener_record(
        R"({"kiv_id":"a","started":"2026-04-19T00:00:00Z","mode":"listen","pid":123,"session_id":"s",)"
        R"("state":"listener","owner_lock":"listener.lock"})");
    ASSERT_TRUE(parsed.has_value());
    const kiv::listener_record& record = *parsed;
    ASSERT_FALSE(kiv::write_listener_record(dir.path(), record));
    const auto again = kiv::read_listener_record(dir.path());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(kiv::listener_record_text(*again), kiv::listener_record_text(record));
}

TEST(listener_record, liveness_follows_the_lock_of_kivs_own_records_and_the_pid_of_others) {
    const auto dir = platform::temp_dir::create();
    kiv::listener_record own;
    own.pid = platform::current_process_id();  // alive, yet no proof of a listener
    own.owner_lock = kiv::listener_lock_name;
    EXPECT_FALSE(kiv::record_is_live(own, dir.path()));
    {
        const auto held = platform::open_lock_file(dir.path() / kiv::listener_lock_name, /*wait=*/true);
        ASSERT_EQ(held.outcome, platform::open_outcome::opened);
        EXPECT_TRUE(kiv::record_is_live(own, dir.path()));
        // A record naming any other file is not kiv's, whatever that
        // file's lock says.
        const auto other = platform::open_lock_file(dir.path() / "other.lock", /*wait=*/true);
        ASSERT_EQ(other.outcome, platform::open_outcome::opened);
        kiv::listener_record pointing_elsewhere = own;
        pointing_elsewhere.owner_lock = "other.lock";
        EXPECT_FALSE(kiv::record_is_live(pointing_elsewhere, dir.path()));
        own.state = kiv::state_offline;
        EXPECT_FALSE(kiv::record_is_live(own, dir.path()));
    }
    kiv::listener_record foreign;
    foreign.pid = platform::current_process_id();
    EXPECT_TRUE(kiv::record_is_live(foreign, dir.path()));
    foreign.pid = 0;
    EXPECT_FALSE(kiv::record_is_live(foreign, dir.path()));
}

}  // namespace
