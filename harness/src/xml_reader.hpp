#pragma once
// A small XML reader for the JUnit documents this harness writes and reads
// back (reruns of what failed). No XML library can be linked into every
// build we make (the Windows cross build has none), and these documents
// hold only elements, attributes, text, CDATA, the five named entities and
// numeric references; anything else (a DOCTYPE, an unknown entity) is
// refused with the place where reading stopped.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace harness {

struct xml_element {
    std::string name;
    std::map<std::string, std::string> attributes;  // values with references resolved
};

struct xml_error {
    std::size_t offset = 0;  // bytes into the document where it stopped making sense
    std::string what;
};

struct xml_visitor {
    std::function<void(const xml_element&)> element_start;
    std::function<void(std::string_view name)> element_end;
};

// Reads the whole document, calling `visit` for each element in document
// order. Throws xml_error when the document is not well formed in the
// subset above (or has no root element).
void read_xml(std::string_view document, const xml_visitor& visit);

}  // namespace harness
