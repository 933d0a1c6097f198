#pragma once
// Where reporters write: plain text plus the few colored words of the
// reports. Color is drawn by terminfo sequences on POSIX terminals and by
// the console on Windows; a plain output writes no control byte at all.

#include <iosfwd>
#include <memory>
#include <string_view>

#include "settings/config.hpp"

namespace harness {

// Standard palette entries.
enum class palette_color : int { red = 1, green = 2, yellow = 3, cyan = 6 };

class console_output {
public:
    virtual ~console_output() = default;
    // Each throws std::system_error when the write fails.
    virtual void write(std::string_view text) = 0;
    virtual void write_colored(std::string_view word, palette_color color) = 0;
    virtual void flush() = 0;
};

// Writes to the stream, never in color.
std::unique_ptr<console_output> make_plain_output(std::ostream& out);

// Chooses color from the setting, whether capture is on, whether `out` is
// the process's terminal or console, and whether that can draw color.
std::unique_ptr<console_output> make_console_output(std::ostream& out, const run_config& config);

}  // namespace harness
