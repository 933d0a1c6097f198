/*
 * Swaps the red and blue bits for Windows console attributes: 1 becomes 4, 3 becomes 6.
 */
#include "platform/terminal.hpp"

namespace platform {

int console_attribute_for(int palette_index) {
    const int red = palette_index & 1, green = palette_index & 2, blue = palette_index & 4;
    return (red ? 4 : 0) | green | (blue ? 1 : 0);
}

}  // namespace platform
