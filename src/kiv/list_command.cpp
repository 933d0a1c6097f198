/*
 * Lists the listeners found as directories under the state directory, one row each, sorted by id.
 * A scan first gathers all rows with their records and liveness, then the command prints the
 * online ones, or all of them on request. Rows go to standard output and notices to standard
 * error, so a program reading the rows never meets a notice.
 */
#include <algorithm>
#include <iostream>
#include <vector>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "listener_record.hpp"
#include "platform/directory_listing.hpp"
#include "platform/text.hpp"

namespace kiv {
namespace {

struct listener_row {
    std::string id;
    std::optional<listener_record> record;
    bool online = false;
};

std::vector<listener_row> scan_listeners(const std::filesystem::path& kivery) {
    std::vector<listener_row> rows;
    std::error_code error;
    const auto entries = platform::list_directory(kivery, error);
    // Only a missing directory counts as an empty list; other errors are thrown, so that an
    // unreadable one does not pass for having no listeners.
    if (error == std::errc::no_such_file_or_directory) return rows;  // no listener has ever run
    if (error) throw std::filesystem::filesystem_error("cannot list the listeners", kivery, error);
    for (const auto& entry : entries) {
        if (entry.type != std::filesystem::file_type::directory) continue;
        listener_row row;
        row.id = platform::lossy_path_text(entry.path.filename());
        row.record = read_listener_record(entry.path);
        // Without a record there is nothing to check, and the listener counts as offline.
        row.online = row.record && record_is_live(*row.record, entry.path);
        rows.push_back(std::move(row));
    }
    // Ids compare as text, so "10" comes before "9".
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return rows;
}

void print_row(const listener_row& row) {
    std::cout << row.id << "  " << (row.online ? "online" : "offline");
    if (row.record) {
        std::cout << "  pid " << row.record->pid;
        if (!row.record->started.empty()) std::cout << "  since " << row.record->started;
    } else {
        std::cout << "  (no record)";
    }
    std::cout << '\n';
}

}  // namespace

int run_list(const run_context& context, const command_line& command) {
    const auto zet_home = state_directory(context);
    if (!zet_home) return exit_failure;

    const auto rows = scan_listeners(kivery_path(*zet_home));
    bool any_online = false;
    for (const auto& row : rows) {
        any_online = any_online || row.online;
        if (row.online || command.all) print_row(row);
    }
    // Rows end in a plain line break and may still be buffered; flushing here brings a write error
    // to light before success is returned.
    if (!std::cout.flush()) return report_failure("cannot write to standard output");
    if (command.all && rows.empty()) std::cerr << "No listeners." << std::endl;
    if (!command.all && !any_online) std::cerr << "No online listeners. Pass --all to include offline." << std::endl;
    return exit_success;
}

}  // namespace kiv
