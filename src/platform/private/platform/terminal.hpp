#pragma once
// Standard output as a terminal or console: whether it is one, and how
// foreground colours are drawn on it.

#include <iosfwd>
#include <memory>

namespace platform {

// Whether the process's standard output is an interactive terminal (POSIX)
// or console (Windows), as opposed to a file or a pipe.
bool stdout_is_terminal();

// Draws foreground colours for text written to the process's standard
// output through `out` (std::cout). Colours are the standard palette
// indices 0 to 7 (red 1, green 2, yellow 3, cyan 6).
class color_painter {
public:
    virtual ~color_painter() = default;
    virtual void color_on(std::ostream& out, int palette_index) = 0;
    virtual void color_off(std::ostream& out) = 0;
};

// The painter of standard output, or none when it cannot draw colour. On
// POSIX, the terminfo entry named by TERM must be able to set the
// foreground colour; its sequences are written into the stream, so they
// serve a redirected stream too. On Windows, standard output must be a
// console, whose text attributes are changed directly.
std::unique_ptr<color_painter> stdout_color_painter();

// The Windows console attribute bits of a palette index: the palette orders
// its bits red, green, blue from the lowest, the console blue, green, red.
int console_attribute_for(int palette_index);

}  // namespace platform
