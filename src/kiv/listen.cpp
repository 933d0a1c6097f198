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
#include "listener_registration.hpp"
#include "platform/directory_watch.hpp"
#include "platform/text.hpp"
#include "stop_signal.hpp"

namespace kiv {
namespace {

// Without a watch the scan is all there is: short enough to notice a
// message promptly, long enough to cost nothing.
constexpr std::chrono::milliseconds unwatched_rescan_interval{150};

enum class cycle_end { messages, pulse, stopped, output_failed, failed };

struct listener_state {
    std::filesystem::path inbox;
    platform::directory_watch watch;
    const platform::wakeup& stop;
    listener_registration* registration;
    std::chrono::milliseconds watched_rescan;
    std::set<std::string> reported;  // names reported in this run, still pending
    std::set<std::filesystem::path> foreign_reported;
    std::string failure;  // why the cycle ended with `failed`
    int failed_registrations = 0;
};

// Whoever removed the directory may still be removing what we make anew;
// the next scan tries again, and only this many failures in a row end the
// listener.
constexpr int registration_attempts = 20;

void print_message(const inbox_message& message, const std::string& text, bool psyche) {
    if (psyche) {
        nlohmann::ordered_json line;
        line["message"] = message.name;
        line["bytes"] = message.size;
        line["text"] = text;
        std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else {
        std::cout << "MESSAGE: " << text << (text.ends_with('\n') ? "" : "\n");
    }
}

// Reports the pending messages not reported before. True when there were
// any; false with `state.failure` set when the inbox or a message cannot be
// read.
bool report_fresh_messages(listener_state& state, bool psyche) {
    tidy_inbox(state.inbox);
    const inbox_listing listing = list_inbox(state.inbox);
    if (listing.error) {
        state.failure =
            "cannot read the inbox '" + platform::lossy_path_text(state.inbox) + "': " + listing.error.message();
        return false;
    }
    for (const auto& entry : listing.foreign) {
        if (state.foreign_reported.insert(entry).second) report_foreign_entry(entry);
    }
    // Forget names that were read meanwhile, so the set stays small.
    std::set<std::string> still_pending;
    std::vector<const inbox_message*> fresh;
    for (const auto& message : listing.messages) {
        if (state.reported.contains(message.name))
            still_pending.insert(message.name);
        else
            fresh.push_back(&message);
    }
    state.reported = std::move(still_pending);

    bool any_reported = false;
    for (const auto* message : fresh) {
        std::string text;
        std::error_code error;
        if (!peek_message(*message, text, error)) {
            if (!error) continue;  // read and removed since it was listed
            state.failure =
                "cannot read the message '" + platform::lossy_path_text(message->path) + "': " + error.message();
            return false;
        }
        print_message(*message, text, psyche);
        state.reported.insert(message->name);
        any_reported = true;
    }
    return any_reported;
}

// False with `state.failure` set when another listener took the id after
// our directory was removed.
bool keep_registered(listener_state& state) {
    if (state.registration == nullptr || state.registration->intact()) return true;
    std::int64_t other_pid = 0;
    try {
        if (state.registration->register_again(other_pid)) {
            state.failed_registrations = 0;
            return true;
        }
        state.failure = "the listener directory was removed and another listener (pid " + std::to_string(other_pid) +
                        ") took the id; stopping";
        return false;
    } catch (const std::system_error& error) {
        if (++state.failed_registrations < registration_attempts) return true;
        state.failure = std::string("the listener directory was removed and cannot be made again: ") + error.what();
        return false;
    }
}

cycle_end run_cycle(const command_line& command, listener_state& state) {
    const auto deadline = std::chrono::steady_clock::now() + command.pulse_interval;
    while (true) {
        if (!keep_registered(state)) return cycle_end::failed;
        if (report_fresh_messages(state, command.psyche)) {
            return std::cout.flush() ? cycle_end::messages : cycle_end::output_failed;
        }
        if (!state.failure.empty()) return cycle_end::failed;
        if (stop_signal_scope::stop_requested()) return cycle_end::stopped;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            std::cout << "PULSE_TRIGGER" << std::endl;
            return std::cout ? cycle_end::pulse : cycle_end::output_failed;
        }
        const auto rescan = state.watch.watching() ? state.watched_rescan : unwatched_rescan_interval;
        // Rounded up, so that the pulse never wakes a moment too early and
        // spins.
        const auto until_pulse = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        state.watch.wait(std::min(rescan, until_pulse), state.stop);
    }
}

}  // namespace

int listen_here(const command_line& command, const std::filesystem::path& listener_dir, const platform::wakeup& stop,
                listener_registration* registration, std::chrono::milliseconds watched_rescan) {
    const std::filesystem::path inbox = inbox_path(listener_dir);
    // Watching starts before the first scan, so nothing arriving between
    // the scan and the wait goes unnoticed.
    listener_state state{inbox, platform::directory_watch(inbox), stop, registration, watched_rescan, {}, {}, {}};
    while (true) {
        switch (run_cycle(command, state)) {
            case cycle_end::stopped:
                return exit_interrupted;
            case cycle_end::output_failed:
                return report_failure("cannot write to standard output");
            case cycle_end::failed:
                return report_failure(state.failure);
            case cycle_end::messages:
            case cycle_end::pulse:
                break;
        }
        if (command.once) return exit_success;
    }
}

}  // namespace kiv
