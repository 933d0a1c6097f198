/*
 * Picks the console reporter for the configured format; `pretty` and a JUnit listing break out of
 * the switch and share the final return, which also catches any value the switch doesn't name.
 */
#include "reporters/reporters.hpp"

namespace harness {

std::unique_ptr<reporter> make_reporter(console_output& out, const run_config& config) {
    switch (config.format) {
        case output_format::pretty:
            break;
        case output_format::terse:
            return make_terse_reporter(out, config);
        case output_format::json:
            return make_json_reporter(out, config);
        case output_format::junit:
            // A JUnit document has no listing form.
            if (config.list_only) break;
            return make_junit_reporter(out, config);
    }
    return make_pretty_reporter(out, config);
}

}  // namespace harness
