#pragma once
// Turning one fuzz input into the lists of texts the code under test takes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Splits the bytes at each NUL: no command-line argument, environment value
// or path can hold a NUL, so it is the one byte free to act as a separator.
// An input without NUL is one field; an empty input is no field at all.
inline std::vector<std::string> split_fields(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> fields;
    if (size == 0) return fields;
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || text[i] == '\0') {
            fields.emplace_back(text + begin, i - begin);
            begin = i + 1;
        }
    }
    return fields;
}

}  // namespace fuzz
