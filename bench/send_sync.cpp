// send_sync KIV [SENDS]: the cost of a `kiv send` that waits until its
// message is on the disk. SENDS times (default 200) the same message is
// sent by KIV and by the same kiv linked without its syncing
// (bench_kiv_unsynced, the floor), alternately and in alternating order,
// each timed from its start until it has exited. The home lies beside this
// program, on the disk of the build, since on a file system held in memory
// (tmpfs) a sync costs nothing; the file system is named in the output.
// Prints "key value" pairs: each side's median, p99, min and max, and the
// ratio of the medians.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kiv_home.hpp"

namespace {

using bench::clock_type;
using bench::milliseconds;
using bench::percentile;
namespace fs = std::filesystem;

// Runs the program to its end; false unless it exited with 0.
bool run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    const pid_t pid = bench::spawn(arguments, environment, -1);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The type and source of the file system that holds `path`: the mount
// with the longest mount point that contains it (/proc/self/mountinfo:
// the mount point is field 5, the type and source follow " - ").
std::string file_system_of(const fs::path& path) {
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string target = fs::canonical(path).string();
    std::string best_point, best;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        const bool contains = target == point || point == "/" || target.starts_with(point + "/");
        if (!contains || point.size() < best_point.size()) continue;
        const auto separator = line.find(" - ");
        if (separator == std::string::npos) continue;
        std::istringstream rest(line.substr(separator + 3));
        std::string type, source;
        rest >> type >> source;
        best_point = point;
        best = type + " device " + source;
    }
    return best.empty() ? "unknown device unknown" : best;
}

void print_side(const char* name, const std::vector<double>& times) {
    std::printf(" %s_median_ms %.2f %s_p99_ms %.2f %s_min_ms %.2f %s_max_ms %.2f", name, percentile(times, 0.5), name,
                percentile(times, 0.99), name, *std::min_element(times.begin(), times.end()), name,
                *std::max_element(times.begin(), times.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string synced = argv[1];
    const std::string unsynced = UNSYNCED_KIV;
    const int sends = argc > 2 ? std::atoi(argv[2]) : 200;
    if (sends < 1) return 2;
    const bench::temp_home home(fs::read_symlink("/proc/self/exe").parent_path(), "send_sync");
    const auto environment = bench::environment_for(home.path);
    // What `kiv poll` makes for a listener: `send` needs its directory.
    fs::create_directories(home.path / ".zet" / "kivery" / "bench" / "inbox");

    std::vector<double> synced_ms, unsynced_ms;
    for (int i = 0; i < sends; ++i) {
        const std::string text = "message " + std::to_string(i);
        for (int turn = 0; turn < 2; ++turn) {
            const bool synced_turn = (turn == 0) == (i % 2 == 0);
            const auto start = clock_type::now();
            if (!run({synced_turn ? synced : unsynced, "send", "bench", text}, environment)) {
                std::fprintf(stderr, "a send failed: %s\n", (synced_turn ? synced : unsynced).c_str());
                return 1;
            }
            (synced_turn ? synced_ms : unsynced_ms).push_back(milliseconds(clock_type::now() - start));
        }
    }
    std::printf("filesystem %s sends %d", file_system_of(home.path).c_str(), sends);
    print_side("send_sync", synced_ms);
    print_side("send", unsynced_ms);
    std::printf(" ratio %.2f\n", percentile(synced_ms, 0.5) / percentile(unsynced_ms, 0.5));
    return 0;
}
