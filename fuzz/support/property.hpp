#pragma once
// A broken property ends the fuzz run the way a crash does, so libFuzzer
// keeps the input that broke it as a reproducer.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void property_broken(std::string_view what, std::string_view evidence) {
    std::fprintf(stderr, "property broken: %.*s\n  evidence: %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(evidence.size()), evidence.data());
    std::abort();
}

inline void require_property(bool holds, std::string_view what, std::string_view evidence = {}) {
    if (!holds) property_broken(what, evidence);
}

}  // namespace fuzz
