#pragma once
// Text in the JSON reports.

#include <string>
#include <string_view>

namespace harness {

// The bytes as one JSON string, quotes included. A JSON text must be UTF-8:
// whatever is not (captured output is raw bytes, and a name or message may
// hold anything) is shown as lossy text. Every control character and DEL is
// escaped, so that no text passed on can begin a line of the stream.
std::string json_text(std::string_view bytes);

}  // namespace harness
