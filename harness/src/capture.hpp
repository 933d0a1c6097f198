#pragma once
// Output capture: stream buffers on std::cout, std::cerr and std::clog that
// send what a case thread writes into its own buffer and everything else
// to the real stream.

#include <string>
#include <string_view>

#include "case_context.hpp"

namespace harness {

// Installs the routing buffers, once per process; they stay for the rest of
// its life (a thread may still write while the process ends).
void install_capture_routing();

// For its lifetime, names the calling thread's case and, when `buffer` is
// not null, captures its writes into `buffer`.
class case_scope {
public:
    case_scope(std::string_view name, std::string* buffer) noexcept;
    ~case_scope();
    case_scope(const case_scope&) = delete;
    case_scope& operator=(const case_scope&) = delete;

private:
    detail::case_context context_;
    detail::case_context* previous_;
};

}  // namespace harness
