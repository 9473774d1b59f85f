// tools/publish/site_list.cpp: reads the list of the page's files.
#include "tools/publish/site_list.h"

// Turns the text of the page's list into checked file names. parse_site_list cuts it into lines,
// strips the line ends and marks, and passes each name through plain_file_name, so that joining a
// name to a folder with "/" cannot lead out of that folder.
static bool plain_file_name(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

bool parse_site_list(const std::string& text, std::vector<SiteFile>& files, std::string& why)
{
    files.clear();
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        // Trimming comes before the mark is looked for: "a.js? " with a carriage return after it
        // becomes "a.js?", then the optional file "a.js". A lone "?" leaves an empty name, which
        // is refused.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        SiteFile file;
        file.optional = line.back() == '?';
        file.name = file.optional ? line.substr(0, line.size() - 1) : line;
        if (!plain_file_name(file.name)) {
            why = "the page's list names '" + line + "', which is not a plain file name";
            return false;
        }
        files.push_back(file);
    }
    if (files.empty()) {
        why = "the page's list names no files";
        return false;
    }
    return true;
}
