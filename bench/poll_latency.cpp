// poll_latency KIV [SENDS]: one `kiv poll ID listen` waits in a fresh home;
// SENDS times (default 200) a `kiv send ID TEXT` is started and the time
// until the listener prints "MESSAGE: TEXT" is taken. The floor is the
// send itself: from its start until it has exited. Prints the latency's
// p50 and p99 and the send's median, and the ratio of the two medians.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kiv_home.hpp"

namespace {

using bench::clock_type;
using bench::milliseconds;
using bench::percentile;
namespace fs = std::filesystem;

// Arrival time of each "MESSAGE: <n>" line, read by a thread of its own so
// the time is taken when the line comes, not when the sender is done.
class arrivals {
public:
    explicit arrivals(int fd) : reader_([this, fd] { read_lines(fd); }) {}
    ~arrivals() { reader_.join(); }
    clock_type::time_point wait_for(int message) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return seen_.count(message) != 0 || ended_; });
        return seen_.count(message) ? seen_[message] : clock_type::time_point{};
    }

private:
    void read_lines(int fd) {
        std::string pending;
        char chunk[4096];
        for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) != 0;) {
            if (got < 0) continue;
            const auto now = clock_type::now();
            pending.append(chunk, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                int number = 0;
                if (std::sscanf(pending.c_str(), "MESSAGE: %d", &number) == 1) {
                    std::lock_guard lock(mutex_);
                    seen_[number] = now;
                }
            }
            changed_.notify_all();
        }
        close(fd);
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, clock_type::time_point> seen_;
    bool ended_ = false;
    std::thread reader_;
};

// The listener is ended and reaped on every way out.
struct listener_process {
    pid_t pid;
    ~listener_process() {
        int status = 0;
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    bool has_ended() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string kiv = argv[1];
    const int sends = argc > 2 ? std::atoi(argv[2]) : 200;
    const bench::temp_home home(fs::temp_directory_path(), "poll_latency");
    const auto environment = bench::environment_for(home.path);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return 2;
    int status = 0;
    arrivals lines(output[0]);
    {
        const listener_process listener{
            bench::spawn({kiv, "poll", "bench", "listen", "--pulse-interval", "3600"}, environment, output[1])};
        close(output[1]);
        const fs::path ready = home.path / ".zet" / "kivery" / "bench" / "ready";
        while (!fs::exists(ready)) {
            if (listener.has_ended()) {
                std::fprintf(stderr, "the listener ended before it was ready\n");
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        std::vector<double> latency, send_cost;
        for (int i = 0; i < sends; ++i) {
            const auto start = clock_type::now();
            const pid_t sender = bench::spawn({kiv, "send", "bench", std::to_string(i)}, environment, -1);
            waitpid(sender, &status, 0);
            const auto sent = clock_type::now();
            const auto arrived = lines.wait_for(i);
            if (arrived == clock_type::time_point{}) {
                std::fprintf(stderr, "the listener ended before message %d\n", i);
                return 1;
            }
            send_cost.push_back(milliseconds(sent - start));
            latency.push_back(milliseconds(arrived - start));
        }
        const double send_median = percentile(send_cost, 0.5);
        std::printf("sends %d latency_p50_ms %.2f latency_p99_ms %.2f send_median_ms %.2f ratio %.2f\n", sends,
                    percentile(latency, 0.5), percentile(latency, 0.99), send_median,
                    percentile(latency, 0.5) / send_median);
    }
    return 0;
}
