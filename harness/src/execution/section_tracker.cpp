#include "execution/section_tracker.hpp"

#include <algorithm>

namespace harness::detail {

void section_tracker::start_run() {
    entered_.clear();
    open_ = 0;
}

bool section_tracker::enter(std::string_view name, const std::source_location& where) {
    const std::size_t outer = open_ == 0 ? 0 : entered_[open_ - 1];
    const auto& met = sections_[outer].inner;
    const auto known = std::find_if(met.begin(), met.end(), [&](std::size_t index) {
        const section& candidate = sections_[index];
        return candidate.name == name && candidate.file == where.file_name() && candidate.line == where.line() &&
               candidate.column == where.column();
    });
    std::size_t index = 0;
    if (known != met.end()) {
        index = *known;
    } else {
        index = sections_.size();
        sections_.push_back(section{std::string(name), where.file_name(), where.line(), where.column(), {}, false});
        sections_[outer].inner.push_back(index);
    }
    // A run already entered a section inside `outer` when it entered more
    // sections than it is still in.
    if (sections_[index].finished || entered_.size() > open_) return false;
    entered_.push_back(index);
    ++open_;
    return true;
}

void section_tracker::leave() {
    if (open_ > 0) --open_;
}

bool section_tracker::finish_run(bool stopped) {
    // A run that entered no section met none it had not finished, or never
    // meets them again (they were met only on some runs): either way, done.
    if (entered_.empty()) return false;
    // The innermost section entered met no section it had not finished (it
    // would have entered it), unless this run stopped before meeting them.
    sections_[entered_.back()].finished = true;
    // A run that stopped never met what follows the failure: the body and
    // the sections around the failed one run again to find out.
    if (stopped) return true;
    for (auto at = entered_.rbegin() + 1; at != entered_.rend(); ++at) {
        section& outer = sections_[*at];
        outer.finished = std::all_of(outer.inner.begin(), outer.inner.end(),
                                     [&](std::size_t index) { return sections_[index].finished; });
        if (!outer.finished) break;
    }
    const auto& outermost = sections_.front().inner;
    return !std::all_of(outermost.begin(), outermost.end(),
                        [&](std::size_t index) { return sections_[index].finished; });
}

std::string section_tracker::path() const {
    std::string text;
    for (const std::size_t index : entered_) {
        if (!text.empty()) text += " / ";
        text += sections_[index].name;
    }
    return text;
}

}  // namespace harness::detail
