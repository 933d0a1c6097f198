// A message that `send` reported as sent survives a crash of the machine:
// a small ext4 file system on a loop device is shut down without flushing
// its journal, as a power cut leaves it, and mounted again. Needs root and
// a system that allows mounting; skipped with the reason elsewhere.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/text.hpp"
#include "tool_sandbox.hpp"

namespace fs = std::filesystem;

namespace {

#ifndef FS_IOC_SHUTDOWN
#define FS_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif
constexpr __u32 shutdown_without_log_flush = 2;  // FS_GOING_DOWN_NOLOGFLUSH

kiv_test::tool_run shell(const kiv_test::sandbox& home, const std::string& script) {
    return home.run_program("/bin/sh", {"-c", "cd \"$HOME\" && " + script});
}

// Unmounts the file system however the test ends.
struct mounted {
    const kiv_test::sandbox& home;
    ~mounted() { shell(home, "umount .zet 2>/dev/null || umount -l .zet"); }
};

TEST(kiv_crash, sent_messages_survive_a_file_system_shut_down_without_its_log) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
    const kiv_test::sandbox home;
    const auto made = shell(home, "truncate -s 32M fs.img && mkfs.ext4 -q -F fs.img && mkdir .zet && "
                                  "mount -o loop fs.img .zet 2>&1");
    if (made.code != 0) GTEST_SKIP() << "cannot mount an ext4 image on a loop device here: " << made.out << made.err;
    std::optional<mounted> mount{mounted{home}};

    ASSERT_EQ(home.run({"poll", "crash", "listen", "--once", "--pulse-interval", "0.1"}).code, 0);
    std::set<std::string> sent;
    for (int i = 0; i < 20; ++i) {
        const std::string text = "survivor " + std::to_string(i);
        ASSERT_EQ(home.run({"send", "crash", text}).code, 0);
        sent.insert(text);
    }
    // The disk as a power cut leaves it: the file system shut down without
    // writing its journal. Where shutting down is not permitted (a
    // container without CAP_SYS_ADMIN in the initial namespace), a copy of
    // the image taken now is that disk: it holds what reached the device
    // and nothing that was still only in memory.
    const int zet = ::open(home.zet_home().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(zet, 0);
    __u32 how = shutdown_without_log_flush;
    const bool shut = ::ioctl(zet, FS_IOC_SHUTDOWN, &how) == 0;
    const std::string why = shut ? "" : std::strerror(errno);
    ::close(zet);
    std::string image = "fs.img";
    if (!shut) {
        ASSERT_EQ(shell(home, "cp --sparse=always fs.img crashed.img").code, 0);
        image = "crashed.img";
        std::cout << "crash: FS_IOC_SHUTDOWN refused (" << why << "); the device's content copied instead" << std::endl;
    }
    mount.reset();
    const auto again = shell(home, "mount -o loop " + image + " .zet 2>&1");
    ASSERT_EQ(again.code, 0) << again.out;
    mount.emplace(mounted{home});

    const auto read = home.run({"read", "crash"});
    ASSERT_EQ(read.code, 0) << read.err;
    std::set<std::string> survived;
    for (std::size_t at = 0; at < read.out.size();) {
        const auto end = read.out.find('\n', at);
        survived.insert(read.out.substr(at, end - at));
        at = end == std::string::npos ? read.out.size() : end + 1;
    }
    std::cout << "crash: sent " << sent.size() << ", survived whole " << survived.size() << std::endl;
    EXPECT_EQ(survived, sent);
}

}  // namespace
