#include "fault_tool.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "handoff/install_path.hpp"
#include "handoff/same_file.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/program_arguments.hpp"
#include "platform/self.hpp"
#include "platform/standard_streams.hpp"
#include "platform/text.hpp"

namespace fault_tool {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The real kiv runs from its own directory, so it cannot see that the
// manifest names this fault tool's executable, the one the suite started:
// it would forward to it where a correct kiv passes through. The guard
// stops that forward and changes nothing else of such a run.
bool manifest_names_this_executable() {
    auto home = platform::get_environment("HOME");
    if (!home) home = platform::get_environment("USERPROFILE");
    if (!home) return false;
    const auto text = read_file(platform::path_from_utf8(*home) / ".claude" / "plugins" / "installed_plugins.json");
    if (!text) return false;
    const auto document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded()) return false;
    const auto install_path = handoff::extract_install_path(document);
    if (!install_path) return false;
    const auto self = platform::current_executable_path();
    return handoff::is_same_file(platform::path_from_utf8(*install_path) / self.filename(), self);
}

void write_all(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

}  // namespace

kiv_run run_real_kiv(int argc, char** argv, identity mode) {
    // The real kiv's bytes are passed on unchanged.
    platform::use_binary_standard_streams();
    platform::process_command command;
    command.program = platform::path_from_utf8(real_kiv_path_text);
    command.arguments = platform::program_arguments(argc, argv);
    if (!command.arguments.empty()) command.arguments.erase(command.arguments.begin());  // the program name
    if (mode == identity::stand_in && manifest_names_this_executable())
        command.environment_overrides.emplace_back("ZET_TRAMPOLINE_GUARD", "1");
    auto result = platform::run_captured(command);
    return {command.arguments, result.exit_code, std::move(result.standard_output), std::move(result.standard_error)};
}

int pass_on(const kiv_run& run) {
    write_all(stdout, run.standard_output);
    write_all(stderr, run.standard_error);
    // A real kiv that ended without a code (killed by a signal) counts as a
    // plain failure here.
    return run.exit_code.value_or(1);
}

bool flag_set(std::string_view name) {
    return platform::get_environment(name) == "1";
}

bool runs(const kiv_run& run, std::string_view command) {
    return !run.arguments.empty() && run.arguments.front() == command;
}

std::string listener_id(const kiv_run& run) {
    return runs(run, "poll") && run.arguments.size() > 1 ? run.arguments[1] : std::string();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void move_lines(std::string& from, std::string& to, std::string_view marker) {
    std::string kept;
    std::size_t start = 0;
    while (start < from.size()) {
        auto end = from.find('\n', start);
        end = end == std::string::npos ? from.size() : end + 1;
        const auto line = from.substr(start, end - start);
        (line.find(marker) != std::string::npos ? to : kept) += line;
        start = end;
    }
    from = kept;
}

void cut_lines_after(std::string& text, std::string_view marker) {
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + marker.size())) {
        const auto cut = at + marker.size();
        auto end = text.find('\n', cut);
        if (end == std::string::npos) end = text.size();
        text.erase(cut, end - cut);
    }
}

void hang() {
    write_all(stderr, "kiv: waiting for something that never comes\n");
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace fault_tool
