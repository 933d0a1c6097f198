// flood_drain runner|cat CHILD KIB: runs CHILD (which writes KIB KiB to each
// stream) and takes both streams either into memory through the process
// runner, or copied by two `cat` processes into files on a memory file
// system (/dev/shm, else the temporary directory): the floor, pipes read as
// fast as a plain program reads them, into memory that keeps the data as
// the runner's does. The runner mode prints the captured size and the
// process's peak resident size.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/process.hpp"

extern char** environ;

namespace {

int run_through_runner(const char* child, const char* kib) {
    platform::process_command command;
    command.program = child;
    command.arguments = {kib};
    const auto result = platform::run_captured(command);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto captured = result.standard_output.size() + result.standard_error.size();
    std::printf("captured_mib %.1f peak_rss_mib %.1f\n", static_cast<double>(captured) / (1 << 20),
                static_cast<double>(usage.ru_maxrss) / 1024);
    return result.exit_code == 0 && captured == 2 * std::strtoull(kib, nullptr, 10) * 1024 ? 0 : 1;
}

pid_t spawn_with(const char* program, char* const* argv, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) std::exit(2);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A file that is gone from its directory at once: only the descriptor
// keeps it, and closing that frees its memory.
int memory_file() {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code ignored;
    std::string name = (std::filesystem::is_directory(shm, ignored) ? shm : std::filesystem::temp_directory_path()) /
                       "flood_drain.XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) std::exit(2);
    unlink(name.c_str());
    return fd;
}

int run_through_cat(const char* child, const char* kib) {
    int output[2], error[2];
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0) return 2;
    // The same pipe size as the runner asks for, so that only the reading differs.
    for (int fd : {output[0], error[0]}) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    const int output_file = memory_file();
    const int error_file = memory_file();
    char* child_argv[] = {const_cast<char*>(child), const_cast<char*>(kib), nullptr};
    char* cat_argv[] = {const_cast<char*>("cat"), nullptr};
    const pid_t writer = spawn_with(child, child_argv, -1, output[1], error[1]);
    const pid_t cat_output = spawn_with("/bin/cat", cat_argv, output[0], output_file, -1);
    const pid_t cat_error = spawn_with("/bin/cat", cat_argv, error[0], error_file, -1);
    for (int fd : {output[0], output[1], error[0], error[1]}) close(fd);
    int status = 0, worst = 0;
    for (pid_t pid : {writer, cat_output, cat_error}) {
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) worst = 1;
    }
    const auto expected = static_cast<off_t>(std::strtoull(kib, nullptr, 10) * 1024);
    for (int fd : {output_file, error_file}) {
        if (lseek(fd, 0, SEEK_END) != expected) worst = 1;
        close(fd);
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string_view mode = argv[1];
    if (mode == "runner") return run_through_runner(argv[2], argv[3]);
    if (mode == "cat") return run_through_cat(argv[2], argv[3]);
    return 2;
}
