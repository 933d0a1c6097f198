#include "listen.hpp"

#include <algorithm>
#include <iostream>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "files.hpp"
#include "inbox.hpp"
#include "platform/directory_watch.hpp"
#include "stop_signal.hpp"

namespace kiv {
namespace {

// The inbox is scanned when the watch reports a change, and also this often
// in case a notification was lost (network file systems send none).
constexpr std::chrono::milliseconds rescan_interval{1000};
// Without a watch the scan is all there is: short enough to notice a
// message promptly, long enough to cost nothing.
constexpr std::chrono::milliseconds unwatched_rescan_interval{150};

enum class cycle_end { messages, pulse, stopped, output_failed };

// False when the message was read and removed since it was listed.
bool report_message(const inbox_message& message, bool psyche) {
    const auto content = read_file(message.path, message_file_limit);
    if (!content) return false;
    const std::string& text = *content;
    if (psyche) {
        nlohmann::ordered_json line;
        line["message"] = message.name;
        line["bytes"] = message.size;
        line["text"] = text;
        std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else {
        std::cout << "MESSAGE: " << text << (text.ends_with('\n') ? "" : "\n");
    }
    return true;
}

struct listener_state {
    std::filesystem::path inbox;
    platform::directory_watch watch;
    const platform::wakeup& stop;
    std::set<std::string> reported;  // names reported in this run, still pending
};

// Reports the pending messages not reported before; true when there were any.
bool report_fresh_messages(listener_state& state, bool psyche) {
    recover_abandoned_claims(state.inbox);
    const auto pending = pending_messages(state.inbox);
    // Forget names that were read meanwhile, so the set stays small.
    std::set<std::string> still_pending;
    std::vector<const inbox_message*> fresh;
    for (const auto& message : pending) {
        if (state.reported.contains(message.name))
            still_pending.insert(message.name);
        else
            fresh.push_back(&message);
    }
    state.reported = std::move(still_pending);

    bool any_reported = false;
    for (const auto* message : fresh) {
        if (!report_message(*message, psyche)) continue;
        state.reported.insert(message->name);
        any_reported = true;
    }
    return any_reported;
}

cycle_end run_cycle(const command_line& command, listener_state& state) {
    const auto deadline = std::chrono::steady_clock::now() + command.pulse_interval;
    while (true) {
        if (report_fresh_messages(state, command.psyche)) {
            return std::cout.flush() ? cycle_end::messages : cycle_end::output_failed;
        }
        if (stop_signal_scope::stop_requested()) return cycle_end::stopped;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            std::cout << "PULSE_TRIGGER" << std::endl;
            return std::cout ? cycle_end::pulse : cycle_end::output_failed;
        }
        const auto rescan = state.watch.watching() ? rescan_interval : unwatched_rescan_interval;
        // Rounded up, so that the pulse never wakes a moment too early and
        // spins.
        const auto until_pulse = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        state.watch.wait(std::min(rescan, until_pulse), state.stop);
    }
}

}  // namespace

int listen_here(const command_line& command, const std::filesystem::path& listener_dir) {
    const stop_signal_scope stop_signal;
    const std::filesystem::path inbox = inbox_path(listener_dir);
    // Watching starts before the first scan, so nothing arriving between
    // the scan and the wait goes unnoticed.
    listener_state state{inbox, platform::directory_watch(inbox), stop_signal.wakeup(), {}};
    while (true) {
        switch (run_cycle(command, state)) {
            case cycle_end::stopped:
                return exit_interrupted;
            case cycle_end::output_failed:
                return report_failure("cannot write to standard output");
            case cycle_end::messages:
            case cycle_end::pulse:
                break;
        }
        if (command.once) return exit_success;
    }
}

}  // namespace kiv
