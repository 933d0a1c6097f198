// Reads stdin to its end and writes "read <n> bytes" to stdout.
#include "support/child.hpp"

#include <cstdio>

int child_main(const std::vector<std::string>&) {
    std::size_t total = 0;
    char chunk[4096];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
        total += got;
        if (got < sizeof chunk) break;
    }
    return child::write_all(child::stream::output, "read " + std::to_string(total) + " bytes") ? 0 : 1;
}
