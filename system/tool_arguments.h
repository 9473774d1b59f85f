// system/tool_arguments.h: a tool's command-line arguments in UTF-8, whatever the system hands over.
#pragma once

#include <string>
#include <vector>

struct ToolArguments {
    std::vector<std::string> words;
    std::vector<char*> argv;   // words[i].data(), then a null
    int argc() const { return int(words.size()); }
};

// Points argv at the words, once they have their final place.
inline void point_at_words(ToolArguments& arguments)
{
    arguments.argv.clear();
    for (std::string& word : arguments.words)
        arguments.argv.push_back(word.data());
    arguments.argv.push_back(nullptr);
}

// On POSIX systems the arguments as main got them; on Windows the wide-character command line,
// each argument converted to UTF-8, so that any file name reaches the tool whole.
ToolArguments tool_arguments(int argc, char** argv);
