#pragma once
// A small XML reader for the JUnit documents this harness writes and reads
// back (reruns of what failed). No XML library can be linked into every
// build we make (the Windows cross build has none), and these documents
// hold only elements, attributes, text, CDATA, the five named entities and
// numeric references; anything else (a DOCTYPE, an unknown entity) is
// refused with the place where reading stopped. The document is outside
// input: nesting is bounded, so that no document can exhaust the stack, and
// so is the number of attributes of one element.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace harness {

// Elements nested deeper than this are refused: far beyond any report's
// structure (a JUnit document nests five deep), yet shallow enough for the
// reader's recursion on the smallest stack of a main thread.
inline constexpr std::size_t xml_nesting_limit = 256;
// A JUnit element has a handful of attributes; each one costs a map node.
inline constexpr std::size_t xml_attribute_limit = 256;

struct xml_element {
    std::string name;
    std::map<std::string, std::string> attributes;  // values with references resolved
    std::size_t offset = 0;                          // bytes into the document where its start tag begins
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
// subset above (or has no root element), when it passes a limit above, or
// when memory runs out; a visitor may throw xml_error too.
void read_xml(std::string_view document, const xml_visitor& visit);

}  // namespace harness
