#include "odd_file_name.hpp"

namespace harness_test {

// Greek capital omega and a CJK ideograph, which share no code page.
odd_name odd_file_name() {
    return {"r\xce\xa9\xe4\xb8\xad" "n", std::filesystem::path(L"r\u03a9\u4e2dn")};
}

}  // namespace harness_test
