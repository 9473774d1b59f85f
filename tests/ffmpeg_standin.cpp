// tests/ffmpeg_standin.cpp: stands in for ffmpeg.exe in the Wine tests: writes the arguments it
// was given, one a line, and the number of bytes on its standard input to ffmpeg-standin.txt in
// its working folder; answers the audio probe ("-f null") with 0 at once.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "system/tool_arguments.h"

int main(int argc, char** argv)
{
    ToolArguments arguments = tool_arguments(argc, argv);
    for (const std::string& word : arguments.words)
        if (word == "null")
            return 0;
    // The frames are bytes: no line-end translation, no end at a Ctrl-Z.
    _setmode(_fileno(stdin), _O_BINARY);
    unsigned long long bytes = 0;
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        bytes += got;
    std::FILE* log = std::fopen("ffmpeg-standin.txt", "wb");
    if (!log)
        return 5;
    for (size_t i = 1; i < arguments.words.size(); ++i)
        std::fprintf(log, "%s\n", arguments.words[i].c_str());
    std::fprintf(log, "stdin %llu\n", bytes);
    return std::fclose(log) == 0 ? 0 : 5;
}
