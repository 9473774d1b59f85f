// cloudio/e57/e57_xml.cpp: feeds the XML section page by page to expat and keeps the elements that
// describe the scans.
#include "cloudio/e57/e57_xml.h"

#include <algorithm>
#include <cstring>
#include <expat.h>

#include "cloudio/core/reader_support.h"

// Builds the element tree from expat's callbacks. read_e57_xml reads the section piece by piece
// and feeds it to the parser, which calls the handlers with the shared XmlBuild as user data.
// start_element appends a kept element and pushes its index on the open stack, character_data adds
// text to the innermost one, and end_element pops it; depth and kept_depth let the three agree on
// what is being skipped. A handler that meets a problem calls stop, which stores the message and
// aborts the parse.
static const char e57_namespace[] = "http://www.astm.org/COMMIT/E57/2010-e57-v1.0";
static const size_t element_limit = 1 << 20;
static const size_t text_limit = 1 << 16;
static const size_t feed_size = 1 << 16;

struct XmlBuild {
    E57Xml* xml = nullptr;
    XML_Parser parser = nullptr;
    const E57File* e57 = nullptr;
    uint64_t xml_start = 0;            // logical offset of the XML section
    std::vector<size_t> open;          // the kept elements open now, innermost last
    size_t depth = 0;                  // all open elements, kept or not
    size_t kept_depth = 0;             // depth of the innermost kept element
    std::string error;
};

static uint64_t current_offset(const XmlBuild& b)
{
    XML_Index index = XML_GetCurrentByteIndex(b.parser);
    return e57_physical(b.xml_start + uint64_t(index < 0 ? 0 : index));
}

static void stop(XmlBuild& b, const std::string& message)
{
    // Expat may still call a handler after being stopped, so the first message is kept.
    if (b.error.empty())
        b.error = at_byte(b.e57->name, current_offset(b)) + message;
    XML_StopParser(b.parser, XML_FALSE);
}

// "namespace|local" as expat gives it, with the E57 namespace left out.
static std::string local_name(const char* name)
{
    const char* bar = std::strchr(name, '|');
    if (bar && size_t(bar - name) == sizeof e57_namespace - 1 &&
        std::strncmp(name, e57_namespace, sizeof e57_namespace - 1) == 0)
        return bar + 1;
    return name;
}

// Kept: the root, its children, and everything inside /data3D.
static bool keep(const XmlBuild& b)
{
    if (b.depth <= 1)
        return true;
    // The parent must itself be kept, so skipping passes down to everything inside it. Directly
    // under another child of the root, depth and kept_depth are both 2 and the name test below
    // refuses the element; its own children then see depth 3 against kept_depth 2 and fail here.
    if (b.kept_depth != b.depth || b.open.size() < 2)
        return false;
    return b.xml->elements[b.open[1]].name == "data3D";
}

static void XMLCALL start_element(void* data, const char* name, const char** attributes)
{
    XmlBuild& b = *static_cast<XmlBuild*>(data);
    if (keep(b)) {
        if (b.xml->elements.size() >= element_limit) {
            stop(b, "the XML section describes more than " + std::to_string(element_limit) +
                        " elements, more than korvan-cloud holds");
            // The element is still counted, since its end call may follow the stop and would
            // otherwise lower depth once too often.
            ++b.depth;
            return;
        }
        E57Element element;
        element.name = local_name(name);
        element.at = current_offset(b);
        for (size_t i = 0; attributes[i]; i += 2)
            element.attributes.emplace_back(local_name(attributes[i]), attributes[i + 1]);
        size_t index = b.xml->elements.size();
        if (!b.open.empty())
            b.xml->elements[b.open.back()].children.push_back(index);
        b.xml->elements.push_back(std::move(element));
        b.open.push_back(index);
        b.kept_depth = b.depth + 1;
    }
    ++b.depth;
}

static void XMLCALL end_element(void* data, const char*)
{
    XmlBuild& b = *static_cast<XmlBuild*>(data);
    if (b.kept_depth == b.depth && !b.open.empty()) {
        b.open.pop_back();
        --b.kept_depth;
    }
    --b.depth;
}

static void XMLCALL character_data(void* data, const char* text, int length)
{
    XmlBuild& b = *static_cast<XmlBuild*>(data);
    if (b.kept_depth != b.depth || b.open.empty())
        return;
    // Expat may split one run of text over several calls, so the pieces are appended. Text beyond
    // the limit is dropped without an error: with 65530 bytes held and 10 arriving, 6 are taken.
    std::string& to = b.xml->elements[b.open.back()].text;
    size_t n = size_t(length);
    if (to.size() + n > text_limit)
        n = to.size() < text_limit ? text_limit - to.size() : 0;
    to.append(text, n);
}

static void XMLCALL start_doctype(void* data, const char*, const char*, const char*, int)
{
    stop(*static_cast<XmlBuild*>(data), "the XML section has a document type declaration, "
                                        "which E57 files do not use and korvan-cloud does not read");
}

bool read_e57_xml(E57File& e57, E57Xml& xml, std::string& error)
{
    xml = E57Xml{};
    XmlBuild b;
    b.xml = &xml;
    b.e57 = &e57;
    e57_logical(e57, e57.xml_offset, b.xml_start);
    b.parser = XML_ParserCreateNS(nullptr, '|');
    if (!b.parser) {
        error = e57.name + ": no memory for the XML parser";
        return false;
    }
    XML_SetUserData(b.parser, &b);
    XML_SetElementHandler(b.parser, start_element, end_element);
    XML_SetCharacterDataHandler(b.parser, character_data);
    XML_SetStartDoctypeDeclHandler(b.parser, start_doctype);
    XML_SetParamEntityParsing(b.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    std::vector<unsigned char> piece(feed_size);
    bool ok = true;
    for (uint64_t done = 0; ok && done < e57.xml_length;) {
        size_t take = size_t(std::min<uint64_t>(feed_size, e57.xml_length - done));
        if (!read_e57_bytes(e57, b.xml_start + done, piece.data(), take, "the XML section",
                            error)) {
            XML_ParserFree(b.parser);
            return false;
        }
        done += take;
        // The last piece is flagged as final so that expat reports elements left open. A section
        // of length 0 skips the loop and is caught by the test for an empty tree below.
        ok = XML_Parse(b.parser, reinterpret_cast<const char*>(piece.data()), int(take),
                       done == e57.xml_length) == XML_STATUS_OK;
    }
    if (!ok) {
        // A message from stop says more than expat's own abort error, so it takes precedence; the
        // position and line must be read before the parser is freed.
        if (b.error.empty())
            b.error = at_byte(e57.name, current_offset(b)) + "the XML section is not well formed "
                      "(line " + std::to_string(XML_GetCurrentLineNumber(b.parser)) + "): " +
                      XML_ErrorString(XML_GetErrorCode(b.parser));
        error = b.error;
    }
    XML_ParserFree(b.parser);
    if (ok && xml.elements.empty()) {
        error = at_byte(e57.name, e57.xml_offset) + "the XML section holds no element";
        ok = false;
    }
    return ok;
}

// The first match wins. The pointer refers into xml.elements and holds as long as that vector does
// not change.
const E57Element* e57_child(const E57Xml& xml, const E57Element& parent, const char* name)
{
    for (size_t index : parent.children)
        if (xml.elements[index].name == name)
            return &xml.elements[index];
    return nullptr;
}

const std::string* e57_attribute(const E57Element& element, const char* name)
{
    for (const auto& attribute : element.attributes)
        if (attribute.first == name)
            return &attribute.second;
    return nullptr;
}
