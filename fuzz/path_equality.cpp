// Path equality, under the Windows and the POSIX rules, is reflexive,
// symmetric and transitive; the 16-bit instantiation agrees with the 8-bit
// one; and the same-file check inherits reflexivity and symmetry.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "handoff/path_equality.hpp"
#include "handoff/same_file.hpp"
#include "support/fuzz_input.hpp"
#include "support/property.hpp"

namespace {

using handoff::path_rules;

// Byte for byte, so the wide comparison sees the same units as the narrow.
std::wstring widened(std::string_view text) {
    std::wstring wide;
    for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

bool equal(const std::string& a, const std::string& b, path_rules rules) {
    return handoff::paths_equal<char>(a, b, rules);
}

void check_rule_set(const std::string& a, const std::string& b, const std::string& c, path_rules rules) {
    const std::string pair = "<" + a + "> <" + b + ">";
    fuzz::require_property(equal(a, a, rules), "not reflexive", a);
    const bool ab = equal(a, b, rules);
    fuzz::require_property(ab == equal(b, a, rules), "not symmetric", pair);
    if (ab && equal(b, c, rules)) fuzz::require_property(equal(a, c, rules), "not transitive", pair + " <" + c + ">");
    fuzz::require_property(handoff::paths_equal<wchar_t>(widened(a), widened(b), rules) == ab,
                           "the wide comparison disagrees with the narrow one", pair);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto fields = fuzz::split_fields(data, size);
    fields.resize(3);  // a missing path is the empty path
    const std::string& a = fields[0];
    const std::string& b = fields[1];
    const std::string& c = fields[2];

    for (const path_rules rules : {path_rules::windows, path_rules::posix}) check_rule_set(a, b, c, rules);

    // The same-file check asks the file system only when the texts differ;
    // it must still not depend on the order of its arguments.
    const std::filesystem::path path_a(a);
    const std::filesystem::path path_b(b);
    fuzz::require_property(handoff::is_same_file(path_a, path_a), "same-file check not reflexive", a);
    fuzz::require_property(handoff::is_same_file(path_a, path_b) == handoff::is_same_file(path_b, path_a),
                           "same-file check not symmetric", "<" + a + "> <" + b + ">");
    return 0;
}
