#pragma once
// A broken property ends the fuzz run the way a crash does, so libFuzzer
// keeps the input that broke it as a reproducer.

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// For evidence that takes work to write out (every argument quoted, say):
// `describe` runs only when the property is broken, so an execution that
// holds it allocates nothing for the message. Under the sanitizers every
// allocation records a stack, and writing the evidence out on every
// execution cost more than the code under test.
template <class Describe>
requires std::invocable<Describe&>
inline void require_property(bool holds, std::string_view what, Describe&& describe) {
    if (!holds) {
        const std::string evidence(describe());
        property_broken(what, evidence);
    }
}

}  // namespace fuzz
