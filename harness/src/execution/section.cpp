// The sections a case body declares (harness/section.hpp), entered as the
// running case's tracker decides.

#include "harness/section.hpp"

#include <string>

#include "execution/case_context.hpp"
#include "execution/section_tracker.hpp"

namespace harness::detail {

// With no running case, or one without a tracker, every section is entered, so the code runs
// straight through.
section_guard::section_guard(std::string_view name, const std::source_location& where) {
    const case_context* context = current_case();
    tracker_ = context != nullptr ? context->sections : nullptr;
    entered_ = tracker_ == nullptr || tracker_->enter(name, where);
}

// Joins the two parts with nothing between them; the tracker sees one name.
section_guard::section_guard(std::string_view prefix, std::string_view name, const std::source_location& where) {
    const case_context* context = current_case();
    tracker_ = context != nullptr ? context->sections : nullptr;
    entered_ = tracker_ == nullptr || tracker_->enter(std::string(prefix).append(name), where);
}

// A skipped section must not call leave(): that would close the section around it, the innermost
// one still open.
section_guard::~section_guard() {
    if (tracker_ != nullptr && entered_) tracker_->leave();
}

}  // namespace harness::detail
