// Writes its own process id to stdout.
#include "support/child.hpp"

#include "platform/self.hpp"

int child_main(const std::vector<std::string>&) {
    return child::write_all(child::stream::output, std::to_string(platform::current_process_id())) ? 0 : 1;
}
