#include "odd_file_name.hpp"

namespace harness_test {

odd_name odd_file_name() {
    return {"r\xff" "n", std::filesystem::path("r\xff" "n")};
}

}  // namespace harness_test
