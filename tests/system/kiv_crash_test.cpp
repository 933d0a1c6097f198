// A message that `send` reported as sent survives a crash of the machine:
// a small ext4 file system on a loop device is shut down without flushing
// its journal, as a power cut leaves it, and mounted again. Needs root and
// a system that allows mounting; skipped with the reason elsewhere.
//
// What reaches the device survives, and nothing else: the loop device
// writes into its image file's page cache, and a bio completes only once it
// is there, so the image file (read through that cache) holds exactly what
// the file system submitted. What ext4 still held in memory (unsynced data,
// a transaction not yet committed) is lost when its journal is replayed at
// the next mount. Where shutting the file system down is refused, a copy of
// the image taken instead is that same disk, cut at the moment of the copy.
// The journal is committed only on request (commit=600), as after a power
// cut that comes before the five-second timer: a send that does not sync
// then loses its message whatever the speed of the run.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool_sandbox.hpp"

namespace fs = std::filesystem;

namespace {

#ifndef FS_IOC_SHUTDOWN
#define FS_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif
constexpr __u32 shutdown_without_log_flush = 2;  // FS_GOING_DOWN_NOLOGFLUSH

constexpr int sends = 20;

kiv_test::tool_run shell(const kiv_test::sandbox& home, const std::string& script) {
    return home.run_program("/bin/sh", {"-c", "cd \"$HOME\" && " + script});
}

// Unmounts the file system however the test ends. Made in place only: a
// copy that went out of scope would unmount it under the test.
class mounted {
public:
    explicit mounted(const kiv_test::sandbox& home) : home_(home) {}
    mounted(const mounted&) = delete;
    mounted& operator=(const mounted&) = delete;
    ~mounted() { shell(home_, "umount .zet 2>/dev/null || umount -l .zet"); }

private:
    const kiv_test::sandbox& home_;
};

// True when .zet holds a file system of its own. Were it the plain
// directory beneath, the shutdown would hit the file system that holds the
// home (the machine's own, as root), and the sends would prove nothing.
bool zet_is_mounted(const kiv_test::sandbox& home) {
    struct stat zet {};
    struct stat outside {};
    return ::stat(home.zet_home().c_str(), &zet) == 0 && ::stat(home.home().c_str(), &outside) == 0 &&
           zet.st_dev != outside.st_dev;
}

std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        lines.insert(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(kiv_crash, sent_messages_survive_a_file_system_shut_down_without_its_log) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
    const kiv_test::sandbox home;
    const auto made = shell(home, "truncate -s 32M fs.img && mkfs.ext4 -q -F fs.img && mkdir .zet && "
                                  "mount -o loop,commit=600 fs.img .zet 2>&1");
    if (made.code != 0) GTEST_SKIP() << "cannot mount an ext4 image on a loop device here: " << made.out << made.err;
    std::optional<mounted> mount;
    mount.emplace(home);
    ASSERT_TRUE(zet_is_mounted(home));

    ASSERT_EQ(home.run({"poll", "crash", "listen", "--once", "--pulse-interval", "0.1"}).code, 0);
    std::set<std::string> sent;
    for (int i = 0; i < sends; ++i) {
        const std::string text = "survivor " + std::to_string(i);
        ASSERT_EQ(home.run({"send", "crash", text}).code, 0);
        sent.insert(text);
    }

    ASSERT_TRUE(zet_is_mounted(home));
    const int zet = ::open(home.zet_home().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(zet, 0);
    __u32 how = shutdown_without_log_flush;
    const bool shut = ::ioctl(zet, FS_IOC_SHUTDOWN, &how) == 0;
    const std::string why = shut ? "" : std::strerror(errno);
    ::close(zet);
    if (shut) {
        std::cout << "crash: file system shut down without flushing its journal" << std::endl;
    } else {
        std::cout << "crash: FS_IOC_SHUTDOWN refused (" << why << "); the device's content copied instead" << std::endl;
    }
    // Mounted again from a copy, taken before the unmount (which would
    // flush a file system that was not shut down). A file system that
    // something still holds for a moment is only detached by the unmount,
    // and mounting its own image again would reuse its loop device, and
    // with it the shut-down file system, whose every read fails.
    ASSERT_EQ(shell(home, "cp --sparse=always fs.img crashed.img").code, 0);
    mount.reset();
    const auto again = shell(home, "mount -o loop crashed.img .zet 2>&1");
    ASSERT_EQ(again.code, 0) << again.out;
    mount.emplace(home);
    ASSERT_TRUE(zet_is_mounted(home));

    const auto read = home.run({"read", "crash"});
    const std::set<std::string> survived = lines_of(read.out);
    std::size_t whole = 0;
    for (const auto& line : survived) whole += sent.contains(line);
    std::cout << "crash: sent " << sent.size() << ", survived whole " << whole << std::endl;
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(survived, sent);
}

}  // namespace
