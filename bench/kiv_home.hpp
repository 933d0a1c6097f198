#pragma once
// What the kiv benchmarks share: a private home that is removed at the end,
// the environment that points kiv into it, starting kiv there, and reading
// the times taken. POSIX
// only, like the benchmarks that time kiv.

#include <spawn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace bench {

// A fresh directory under `parent`, named `prefix.XXXXXX`; the program
// exits with 2 when it cannot be made.
struct temp_home {
    std::filesystem::path path;
    temp_home(const std::filesystem::path& parent, const std::string& prefix) {
        std::string pattern = (parent / (prefix + ".XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) std::exit(2);
        path = pattern;
    }
    temp_home(const temp_home&) = delete;
    temp_home& operator=(const temp_home&) = delete;
    ~temp_home() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// This process's environment with HOME, USERPROFILE and ZET_HOME pointing
// into `home`.
inline std::vector<std::string> environment_for(const std::filesystem::path& home) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (!text.starts_with("HOME=") && !text.starts_with("USERPROFILE=") && !text.starts_with("ZET_HOME="))
            entries.emplace_back(text);
    }
    entries.push_back("HOME=" + home.string());
    entries.push_back("USERPROFILE=" + home.string());
    entries.push_back("ZET_HOME=" + (home / ".zet").string());
    return entries;
}

// Starts the program with standard output on `out` (left as ours when
// negative); the program exits with 2 when it cannot be started.
inline pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int out) {
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) std::exit(2);
    return pid;
}

using clock_type = std::chrono::steady_clock;

inline double milliseconds(clock_type::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The value at `fraction` (0.5 the median) of the sorted times, nearest rank.
inline double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace bench
