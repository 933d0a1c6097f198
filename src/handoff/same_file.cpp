#include "handoff/same_file.hpp"

#include "canonical_path.hpp"
#include "handoff/path_equality.hpp"

namespace handoff {

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) noexcept {
    using char_type = std::filesystem::path::value_type;

    // Equal as written means the same file, whether or not it exists.
    if (paths_equal<char_type>(a.native(), b.native(), native_path_rules)) return true;

    // Resolve both before looking at either outcome.
    const auto canonical_a = canonical_path(a);
    const auto canonical_b = canonical_path(b);
    if (!canonical_a || !canonical_b) return false;
    return paths_equal<char_type>(*canonical_a, *canonical_b, native_path_rules);
}

}  // namespace handoff
