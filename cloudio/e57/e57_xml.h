// cloudio/e57/e57_xml.h: an E57 file's XML section, read through its pages into a small tree of
// the elements korvan-cloud looks at (the root's children and all of /data3D).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cloudio/e57/e57_pages.h"

struct E57Element {
    std::string name;   // the local name; elements of other namespaces keep "namespace|name"
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<size_t> children;   // indexes into E57Xml::elements
    uint64_t at = 0;                // the byte offset in the file where the element starts
};

struct E57Xml {
    std::vector<E57Element> elements;   // [0] is the root element
};

// False, with a message naming the byte offset, when the XML is not well formed, has a document
// type declaration (korvan-cloud reads no DTDs nor entities) or is too large to hold.
bool read_e57_xml(E57File& e57, E57Xml& xml, std::string& error);

// The named child element, or nullptr.
const E57Element* e57_child(const E57Xml& xml, const E57Element& parent, const char* name);

// The named attribute's value, or nullptr.
const std::string* e57_attribute(const E57Element& element, const char* name);
