// system/child_process.h: another program run beside this one and fed through a pipe; one
// implementation per system.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ChildProcess;

// The program called name: on POSIX systems in the folders of PATH; on Windows name.exe beside
// this program's own exe, then in the folders of PATH. looked says where it looked, for a
// message when there is none.
bool find_program(const char* name, std::string& path, std::string& looked);

// Starts arguments[0] with the arguments as they are (never through a shell), its standard input
// a pipe from here when fed (else empty), its output thrown away when quiet. Null when it cannot
// start.
ChildProcess* start_child(const std::vector<std::string>& arguments, bool fed, bool quiet);

// Writes to its standard input: all of it, or none more once the child has closed its end, or
// none more for another failure, told in why.
enum class Fed { all, closed, failed };
Fed feed_child(ChildProcess& child, const unsigned char* bytes, size_t size, std::string& why);

// Closes its input, waits for it and frees it; true when it exited with status 0, else status
// says how it ended ("exited with status 3").
bool finish_child(ChildProcess* child, std::string& status);

// Ends it at once, waits for it and frees it.
void stop_child(ChildProcess* child);

// A pipe whose reader has gone shows up as a failed write instead of ending this process.
void survive_broken_pipes();
