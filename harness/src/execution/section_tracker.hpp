#pragma once
// Which sections of a case body each run of it enters, so that the body
// runs once per leaf section and a failed leaf hides none after it.

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace harness::detail {

// Each run enters at most one not yet finished section inside each
// section it enters (and inside the body), the first it meets; the others
// it skips. A section is finished once a run has entered it and every
// section met inside it is finished. The innermost section a run stopped
// in on a failure is finished too, but not those around it, nor the body:
// the sections after the failure were never met, so they run again to
// meet them. The body is done once every section met directly in it is
// finished, or after a run that entered none.
class section_tracker {
public:
    // Forgets which sections the previous run entered.
    void start_run();

    // Whether this run enters the section `name` at `where`, met inside the
    // innermost section it is in.
    bool enter(std::string_view name, const std::source_location& where);
    // Leaves the innermost section entered.
    void leave();

    // After a run, which `stopped` on a failure or not: whether the body
    // must run again for sections not yet finished.
    bool finish_run(bool stopped);

    // The sections this run entered: "outer / inner"; empty when none.
    std::string path() const;

private:
    struct section {
        std::string name;
        std::string_view file;
        unsigned line = 0, column = 0;
        std::vector<std::size_t> inner;  // indexes in sections_, in the order met
        bool finished = false;
    };

    // [0] is the body itself; the rest in the order first met.
    std::vector<section> sections_{section{}};
    // The sections this run entered, outermost first; the first `open_`
    // are the ones it is still in.
    std::vector<std::size_t> entered_;
    std::size_t open_ = 0;
};

}  // namespace harness::detail
