// Stands in for an installed kiv as a handoff target, so tests can see what
// a chain root or trampoline handed over. It prints its run number, its
// arguments and the handoff variables, then exits with the status that
// FAKE_TARGET_EXITS (comma-separated, one per run; the last repeats) names
// for this run. Runs are counted in the file FAKE_TARGET_STATE.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/text.hpp"

namespace {

int run_number(const std::string& state_file) {
    int runs = 0;
    std::ifstream in(platform::path_from_utf8(state_file));
    for (std::string line; std::getline(in, line);) ++runs;
    std::ofstream(platform::path_from_utf8(state_file), std::ios::app) << "run\n";
    return runs;
}

int exit_status_for(int run) {
    std::vector<int> statuses;
    std::stringstream list(platform::get_environment("FAKE_TARGET_EXITS").value_or("0"));
    for (std::string item; std::getline(list, item, ',');) statuses.push_back(std::stoi(item));
    if (statuses.empty()) return 0;
    return statuses[std::min<std::size_t>(static_cast<std::size_t>(run), statuses.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const int run = run_number(platform::get_environment("FAKE_TARGET_STATE").value_or("fake_target_state"));
    std::cout << "fake-target run=" << run << '\n';
    for (int i = 1; i < argc; ++i) std::cout << "arg=[" << argv[i] << "]\n";
    std::cout << "KIV_HANDOFF_CHILD=" << platform::get_environment("KIV_HANDOFF_CHILD").value_or("") << '\n'
              << "ZET_TRAMPOLINE_GUARD=" << platform::get_environment("ZET_TRAMPOLINE_GUARD").value_or("") << std::endl;
    return exit_status_for(run);
}
