#include "listen.hpp"

#include <algorithm>
#include <iostream>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "files.hpp"
#include "inbox.hpp"
#include "stop_signal.hpp"

namespace kiv {
namespace {

// Short enough to notice a message promptly, long enough to cost nothing.
constexpr std::chrono::milliseconds inbox_check_interval{150};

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

cycle_end run_cycle(const command_line& command, const std::filesystem::path& inbox, std::set<std::string>& reported) {
    const auto deadline = std::chrono::steady_clock::now() + command.pulse_interval;
    while (true) {
        recover_abandoned_claims(inbox);
        const auto pending = pending_messages(inbox);
        // Forget names that were read meanwhile, so the set stays small.
        std::set<std::string> still_pending;
        std::vector<const inbox_message*> fresh;
        for (const auto& message : pending) {
            if (reported.contains(message.name))
                still_pending.insert(message.name);
            else
                fresh.push_back(&message);
        }
        reported = std::move(still_pending);

        bool any_reported = false;
        for (const auto* message : fresh) {
            if (!report_message(*message, command.psyche)) continue;
            reported.insert(message->name);
            any_reported = true;
        }
        if (any_reported) return std::cout.flush() ? cycle_end::messages : cycle_end::output_failed;
        if (stop_signal_scope::stop_requested()) return cycle_end::stopped;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            std::cout << "PULSE_TRIGGER" << std::endl;
            return std::cout ? cycle_end::pulse : cycle_end::output_failed;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(inbox_check_interval, deadline - now));
    }
}

}  // namespace

int listen_here(const command_line& command, const std::filesystem::path& listener_dir) {
    const stop_signal_scope stop_signal;
    const std::filesystem::path inbox = inbox_path(listener_dir);
    std::set<std::string> reported;
    while (true) {
        switch (run_cycle(command, inbox, reported)) {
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
