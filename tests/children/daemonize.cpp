// daemonize <keep|close|stay> <path> <ms>: starts a daemon the classic way
// (a fork, a session of its own, a second fork whose parent exits at
// once), which keeps our standard output and error open (keep) or closes
// every descriptor it has (close), writes its process id to the file
// (whole or not at all, through a rename) and sleeps for <ms>
// milliseconds. With stay, the process between us and the daemon closes
// its descriptors too and stays, sleeping as long, unwaited for: the
// daemon is a grandchild of whoever takes that process in. Exits with 0
// once the daemon has written the file. POSIX only.
#include "support/child.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() != 3 || (arguments[0] != "keep" && arguments[0] != "close" && arguments[0] != "stay"))
        return 3;
    const bool keep = arguments[0] == "keep";
    const bool stay = arguments[0] == "stay";
    const std::filesystem::path path = arguments[1];
    const auto sleep_for = static_cast<std::uint32_t>(child::number_argument(arguments[2]));
    const pid_t middle = ::fork();
    if (middle < 0) return 4;
    if (middle == 0) {
        ::setsid();
        if (stay) {
            for (int fd = 0; fd < 1024; ++fd) ::close(fd);
        }
        const pid_t daemon = ::fork();
        if (daemon != 0) {
            if (stay && daemon > 0) child::sleep_ms(sleep_for);
            ::_exit(daemon < 0 ? 4 : 0);
        }
        if (!keep) {
            for (int fd = 0; fd < 1024; ++fd) ::close(fd);
        }
        auto partial = path;
        partial += ".partial";
        if (std::FILE* out = std::fopen(partial.c_str(), "w")) {
            std::fprintf(out, "%d", static_cast<int>(::getpid()));
            std::fclose(out);
            std::error_code ignored;
            std::filesystem::rename(partial, path, ignored);
        }
        child::sleep_ms(sleep_for);
        ::_exit(0);
    }
    int status = 0;
    while (!stay && ::waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return 4;
    }
    if (!stay && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) return 4;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code error;
    while (!std::filesystem::exists(path, error) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::filesystem::exists(path, error) ? 0 : 4;
}
