#include "reporters/console_text.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/text.hpp"

namespace harness {

namespace {
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}
}  // namespace

std::string format_exec_time(seconds time) {
    return fixed(time.count(), 3) + "s";
}

std::string format_suite_time(seconds time) {
    return fixed(time.count(), 2) + "s";
}

void write_results_block(console_output& out, std::string_view heading, const output_entries& entries) {
    out.write("\n");
    out.write(heading);
    out.write(":\n");
    bool any_output = false;
    for (const auto& [descriptor, output] : entries) {
        if (output.empty()) continue;
        if (!any_output) out.write("\n");
        any_output = true;
        out.write("---- ");
        out.write(descriptor->name);
        out.write(" stdout ----\n");
        out.write(platform::lossy_utf8(output));
        out.write("\n");
    }
    out.write("\n");
    out.write(heading);
    out.write(":\n");
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) names.push_back(entry.first->name);
    std::sort(names.begin(), names.end());
    for (const auto name : names) {
        out.write("    ");
        out.write(name);
        out.write("\n");
    }
    out.flush();
}

void write_summary(console_output& out, const run_tally& tally) {
    out.write("\ntest result: ");
    if (tally.failed == 0)
        out.write_colored("ok", palette_color::green);
    else
        out.write_colored("FAILED", palette_color::red);
    out.write(". " + std::to_string(tally.passed) + " passed; " + std::to_string(tally.failed) + " failed; " +
              std::to_string(tally.ignored) + " ignored; " + std::to_string(tally.measured) + " measured; " +
              std::to_string(tally.filtered_out) + " filtered out");
    out.write("; finished in " + format_suite_time(tally.suite_time));
    out.write("\n\n");
    out.flush();
}

}  // namespace harness
