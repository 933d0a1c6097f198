#include "platform/terminal.hpp"

#include <unistd.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>

// Last: term.h defines macros with everyday names (columns, lines, ...).
#include <curses.h>
#include <term.h>

namespace platform {

namespace {

// The sequences are copied out of the terminfo entry once, so nothing of
// ncurses' global terminal state outlives the lookup.
class terminfo_painter final : public color_painter {
public:
    terminfo_painter(std::array<std::string, 8> set, std::string reset)
        : set_(std::move(set)), reset_(std::move(reset)) {}

    void color_on(std::ostream& out, int palette_index) override {
        out << set_.at(static_cast<std::size_t>(palette_index));
    }
    void color_off(std::ostream& out) override { out << reset_; }

private:
    std::array<std::string, 8> set_;
    std::string reset_;
};

// tigetstr answers (char*)-1 for a name that is not a string capability
// and null for one the entry lacks.
const char* string_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1) || *value == '\0') return nullptr;
    return value;
}

// Releases the entry that setupterm loaded, whatever the lookup finds.
struct loaded_entry {
    ~loaded_entry() {
        if (cur_term != nullptr) del_curterm(cur_term);
    }
};

}  // namespace

bool stdout_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<color_painter> stdout_color_painter() {
    int status = 0;
    // A null name makes ncurses read TERM (and TERMINFO, TERMINFO_DIRS);
    // with a status pointer it reports failure instead of exiting.
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return nullptr;
    const loaded_entry entry;

    const char* setaf = string_capability("setaf");
    const char* sgr0 = string_capability("sgr0");
    if (sgr0 == nullptr) sgr0 = string_capability("op");  // original colour pair
    if (setaf == nullptr || sgr0 == nullptr) return nullptr;

    std::array<std::string, 8> sequences;
    for (int index = 0; index < 8; ++index) {
        const char* sequence = tiparm(setaf, index);
        if (sequence == nullptr) return nullptr;
        sequences[static_cast<std::size_t>(index)] = sequence;
    }
    return std::make_unique<terminfo_painter>(std::move(sequences), std::string(sgr0));
}

}  // namespace platform
