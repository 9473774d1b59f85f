// tests/tool_runner.h: running a built program from a test and making scratch folders.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

// Runs shell commands and handles scratch folders and whole files for tests; a folder that could
// not be made is an empty string, which removal skips.
struct ToolRun {
    int exit_code;
    std::string output;  // standard output and standard error together
};

inline ToolRun run_tool(const std::string& command)
{
    ToolRun run{-1, {}};
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t got;
    // Read to end of file before pclose, or a program still writing could hit a closed pipe.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, got);
    int status = pclose(pipe);
    // exit(3) gives 3; a shell killed by a signal gives -1, like a failed popen.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string make_scratch_folder()
{
    char pattern[] = "/tmp/korvan-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

inline void remove_folder(const std::string& dir)
{
    if (!dir.empty())
        run_tool("rm -rf '" + dir + "'");
}

// An unopenable file gives an empty vector, just as an empty file does.
inline std::vector<unsigned char> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes as this statement ends, flushing the bytes before the caller
    // reads them.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline bool file_exists(const std::string& path)
{
    return std::ifstream(path).good();
}
