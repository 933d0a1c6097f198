#pragma once
// The answer to LeakSanitizer, for a test program whose forks turn its
// check at exit off (test_support::leak_check_off). Include this header in
// one file of a test program only; any file may include in_fork.posix.hpp.

#include "in_fork.posix.hpp"

// Looked up by name by LeakSanitizer.
extern "C" int __lsan_is_turned_off() {
    return test_support::leak_check_off ? 1 : 0;
}
