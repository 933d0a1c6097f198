#pragma once
// The help screen.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// Packs the words of one description line into rows of at most `width`
// characters; a word longer than `width` stands alone on its row.
std::vector<std::string> wrap_words(std::string_view line, std::size_t width);

// The whole help screen for `program_name` ("..." when the command line
// was empty), ending with a line end.
std::string help_screen(std::string_view program_name);

}  // namespace harness
