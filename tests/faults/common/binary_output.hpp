#pragma once
// The fault tools pass the real kiv's bytes on unchanged, so the standard
// streams must not translate line ends.

namespace fault_tool {

void make_standard_output_binary();

}  // namespace fault_tool
