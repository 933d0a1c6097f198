/*
 * Decides whether two path texts are equal without building a normalized copy of either. Each text
 * is first split into a head: the kind and value of its prefix, whether a root separator follows,
 * and the offset where the components begin. Heads that differ settle the answer at once;
 * otherwise two readers walk the components in lockstep until they differ or both run out.
 * Everything extracted on the way is a view into the caller's text. A ".." is compared like any
 * other name, so "a/../b" and "b" are unequal.
 */
#include "handoff/path_equality.hpp"

#include <cstddef>
#include <optional>

namespace handoff {
namespace {

// Kinds must match exactly, so "C:\a" and "\\?\C:\a" are unequal as text even though the letter
// and components agree.
enum class prefix_kind {
    none,
    drive,           // C:
    share,           // \\server\share
    device,          // \\.\name
    verbatim_drive,  // \\?\C:
    verbatim_share,  // \\?\UNC\server\share
    verbatim,        // \\?\name
};

template <class Char>
using text = std::basic_string_view<Char>;

template <class Char>
struct path_head {
    // The defaults describe a path without a prefix, which is also what every POSIX path gets:
    // components are then read from offset 0.
    prefix_kind kind = prefix_kind::none;
    text<Char> first;   // drive letter, server or name
    text<Char> second;  // share
    bool has_root = false;
    std::size_t rest = 0;  // where the components begin
};

constexpr bool is_verbatim(prefix_kind kind) {
    return kind == prefix_kind::verbatim_drive || kind == prefix_kind::verbatim_share || kind == prefix_kind::verbatim;
}

template <class Char>
bool is_separator(Char c, path_rules rules, bool verbatim) {
    if (rules == path_rules::posix) return c == Char('/');
    // Verbatim paths are handed to the kernel unparsed, so there '/' is an
    // ordinary character of a name.
    return c == Char('\\') || (!verbatim && c == Char('/'));
}

template <class Char>
bool is_ascii_letter(Char c) {
    return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
}

template <class Char>
Char ascii_lower(Char c) {
    // Folds ASCII only and ignores the locale; it is applied to drive letters, never to names.
    return (c >= Char('A') && c <= Char('Z')) ? Char(c - Char('A') + Char('a')) : c;
}

// End of the name that starts at `from`: the next separator or the end.
template <class Char>
std::size_t name_end(text<Char> path, std::size_t from, bool verbatim) {
    while (from < path.size() && !is_separator(path[from], path_rules::windows, verbatim)) ++from;
    return from;
}

// Recognizes the prefix only; head.has_root is left false for parse_head to fill in. The verbatim
// test must come first, because "\\?\" also begins with two separators and would otherwise be read
// as a share.
template <class Char>
path_head<Char> parse_windows_prefix(text<Char> path) {
    path_head<Char> head;
    const auto sep = [](Char c) { return c == Char('\\') || c == Char('/'); };

    // Verbatim: only the exact four units \\?\ introduce one.
    if (path.size() >= 4 && path[0] == Char('\\') && path[1] == Char('\\') && path[2] == Char('?') &&
        path[3] == Char('\\')) {
        const auto rest = path.substr(4);
        const Char unc[] = {Char('U'), Char('N'), Char('C'), Char('\\')};
        // The match is case-sensitive and needs the trailing backslash. substr clamps, so a
        // shorter rest simply compares unequal, and a match guarantees that offset 8 lies within
        // the path.
        if (rest.substr(0, 4) == text<Char>(unc, 4)) {
            const std::size_t server_end = name_end(path, 8, true);
            head.kind = prefix_kind::verbatim_share;
            head.first = path.substr(8, server_end - 8);
            // Steps over the separator after the server, or stays at the end when there is none,
            // which leaves the share empty. For "\\?\UNC\srv\share\x", server_end is 11, the share
            // spans 12 to 17 and head.rest becomes 17.
            std::size_t share_begin = server_end < path.size() ? server_end + 1 : server_end;
            const std::size_t share_end = name_end(path, share_begin, true);
            head.second = path.substr(share_begin, share_end - share_begin);
            head.rest = share_end;
        } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == Char(':') &&
                   (rest.size() == 2 || rest[2] == Char('\\'))) {
            // Reached only when the colon ends the text or a backslash follows it; "\\?\C:foo"
            // becomes a plain verbatim name "C:foo" instead. The 6 is the four introducing units
            // plus letter and colon.
            head.kind = prefix_kind::verbatim_drive;
            head.first = rest.substr(0, 1);
            head.rest = 6;
        } else {
            const std::size_t end = name_end(path, 4, true);
            head.kind = prefix_kind::verbatim;
            head.first = path.substr(4, end - 4);
            head.rest = end;
        }
        return head;
    }

    // Either slash counts here, so "//srv/share" parses like "\\srv\share". "//?/C:/a" also lands
    // here and is a share with server "?" and share "C:".
    if (path.size() >= 2 && sep(path[0]) && sep(path[1])) {
        if (path.size() >= 4 && path[2] == Char('.') && sep(path[3])) {
            const std::size_t end = name_end(path, 4, false);
            head.kind = prefix_kind::device;
            head.first = path.substr(4, end - 4);
            head.rest = end;
            return head;
        }
        const std::size_t server_end = name_end(path, 2, false);
        // Both server and share must be non-empty. "\\srv" and "\\srv\\x" fail this and fall
        // through with no prefix, so "\\srv" equals "\srv".
        if (server_end > 2 && server_end < path.size()) {
            const std::size_t share_end = name_end(path, server_end + 1, false);
            if (share_end > server_end + 1) {
                head.kind = prefix_kind::share;
                head.first = path.substr(2, server_end - 2);
                head.second = path.substr(server_end + 1, share_end - server_end - 1);
                head.rest = share_end;
                return head;
            }
        }
        // Not a complete \\server\share: an ordinary rooted path.
        return head;
    }

    // "C:a" and "C:\a" get the same head from this step; has_root is what later keeps them apart.
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == Char(':')) {
        head.kind = prefix_kind::drive;
        head.first = path.substr(0, 1);
        head.rest = 2;
    }
    return head;
}

// The root is compared as written, never implied by a prefix: "\\?\C:"
// names the volume itself and "\\?\C:\" its root directory. Where both
// spellings name one object the canonical stage still finds it.
template <class Char>
path_head<Char> parse_head(text<Char> path, path_rules rules) {
    path_head<Char> head = rules == path_rules::windows ? parse_windows_prefix(path) : path_head<Char>{};
    const bool verbatim = is_verbatim(head.kind);
    head.has_root = head.rest < path.size() && is_separator(path[head.rest], rules, verbatim);
    return head;
}

// Yields the components after the prefix and root one at a time, so the
// comparison allocates nothing.
template <class Char>
class component_reader {
public:
    component_reader(text<Char> path, const path_head<Char>& head, path_rules rules)
        : path_(path), position_(head.rest), rules_(rules), verbatim_(is_verbatim(head.kind)),
          // A leading "." survives only in a relative path without a prefix
          // or with a drive prefix ("./a", "C:.\a"); elsewhere it is dropped.
          keep_leading_dot_(!head.has_root && (head.kind == prefix_kind::none || head.kind == prefix_kind::drive)) {}

    // Runs of separators are skipped before each component, so the root, doubled separators and
    // trailing ones yield nothing: "/a//b/" gives "a", "b", then none.
    std::optional<text<Char>> next() {
        while (true) {
            while (position_ < path_.size() && is_separator(path_[position_], rules_, verbatim_)) ++position_;
            if (position_ >= path_.size()) return std::nullopt;
            const std::size_t begin = position_;
            while (position_ < path_.size() && !is_separator(path_[position_], rules_, verbatim_)) ++position_;
            const text<Char> component = path_.substr(begin, position_ - begin);
            const bool first = first_;
            // Cleared before the "." test so that only the very first component can be kept:
            // "././a" yields ".", "a". In a verbatim path "." is an ordinary name and is always
            // returned.
            first_ = false;
            if (component.size() == 1 && component[0] == Char('.') && !verbatim_ && !(first && keep_leading_dot_)) {
                continue;
            }
            return component;
        }
    }

private:
    text<Char> path_;
    std::size_t position_;
    path_rules rules_;
    bool verbatim_;
    bool keep_leading_dot_;
    bool first_ = true;
};

// Drive letters compare without regard to case, while server, share and device names must match
// exactly. Indexing first[0] relies on the parser storing one unit for both drive kinds.
template <class Char>
bool same_prefix(const path_head<Char>& a, const path_head<Char>& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case prefix_kind::none:
            return true;
        case prefix_kind::drive:
        case prefix_kind::verbatim_drive:
            return ascii_lower(a.first[0]) == ascii_lower(b.first[0]);
        default:
            return a.first == b.first && a.second == b.second;
    }
}

}  // namespace

template <class Char>
bool paths_equal(std::basic_string_view<Char> a, std::basic_string_view<Char> b, path_rules rules) {
    const path_head<Char> head_a = parse_head(a, rules);
    const path_head<Char> head_b = parse_head(b, rules);
    if (!same_prefix(head_a, head_b) || head_a.has_root != head_b.has_root) return false;

    component_reader<Char> reader_a(a, head_a, rules);
    component_reader<Char> reader_b(b, head_b, rules);
    while (true) {
        const auto component_a = reader_a.next();
        const auto component_b = reader_b.next();
        // An exhausted reader returns none, which differs from any component, so a path that is a
        // proper prefix of the other is unequal. Past this test both are equal, and checking one
        // of them for the end is enough.
        if (component_a != component_b) return false;
        if (!component_a) return true;
    }
}

// The template body is visible only in this file, so a further character type needs its own
// instantiation here to link.
template bool paths_equal<char>(std::string_view, std::string_view, path_rules);
template bool paths_equal<wchar_t>(std::wstring_view, std::wstring_view, path_rules);

}  // namespace handoff
