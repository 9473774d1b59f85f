// system/child_process_win32.cpp: a child program started with CreateProcessW, fed through a pipe.
#include "system/child_process.h"

#include <windows.h>

#include "system/wide_text_win32.h"

// Finds a program, starts it with its input on a pipe or on NUL, writes to it and collects its
// exit code. Names and arguments arrive in UTF-8 and are widened for the system calls, with the
// arguments joined into the single command line Windows passes on. start_child hands out a heap
// object owning the process handle and the pipe's writing end; finish_child or stop_child, one of
// them and once, closes both and deletes it.
struct ChildProcess {
    HANDLE process = nullptr;
    HANDLE input = nullptr;
};

static std::wstring folder_of_this_program()
{
    // A failed call returns length 0, which leaves the path empty and makes the folder empty too.
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(length);
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

static bool is_file(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool find_program(const char* name, std::string& path, std::string& looked)
{
    std::wstring file = wide_from_utf8(std::string(name) + ".exe");
    std::wstring beside = folder_of_this_program();
    looked = "beside this program (in " + utf8_from_wide(beside.c_str()) + ") or on PATH";
    std::wstring folders = beside;
    // Asked with no buffer, the call returns the length including the terminating null; the second
    // call returns it without. A PATH of 10 characters gives 11, then 10, so the resize drops the
    // null.
    DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (length > 0) {
        std::wstring search(length, L'\0');
        search.resize(GetEnvironmentVariableW(L"PATH", search.data(), length));
        folders += L";" + search;
    }
    size_t begin = 0;
    while (begin <= folders.size()) {
        size_t end = folders.find(L';', begin);
        if (end == std::wstring::npos)
            end = folders.size();
        std::wstring folder = folders.substr(begin, end - begin);
        // PATH entries may be written in quotes, which are no part of the folder's name.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        // Empty entries are skipped, among them the program's own folder when it could not be
        // told; otherwise the candidate would start at the root of the drive.
        if (!folder.empty()) {
            std::wstring candidate = folder + L"\\" + file;
            if (is_file(candidate)) {
                path = utf8_from_wide(candidate.c_str());
                return true;
            }
        }
        begin = end + 1;
    }
    return false;
}

// One argument as the C runtime's command-line parser reads it back: in quotes when it holds a
// space, a tab or a quote (or is empty), each quote escaped, and the backslashes before a quote or
// the closing quote doubled.
static std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring text = L"\"";
    // Counts the backslashes held back until the next character shows whether they need doubling.
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes matter to the parser only before a quote. One backslash and a quote come out
        // as three backslashes and a quote: two for the backslash, one to escape the quote.
        if (c == L'"')
            text.append(backslashes * 2 + 1, L'\\');
        else
            text.append(backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

static std::wstring command_line(const std::vector<std::string>& arguments)
{
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += L' ';
        line += quoted(wide_from_utf8(argument));
    }
    return line;
}

static HANDLE open_null(DWORD access)
{
    // The handle must be inheritable, or the child could not use it as a standard stream.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       OPEN_EXISTING, 0, nullptr);
}

ChildProcess* start_child(const std::vector<std::string>& arguments, bool fed, bool quiet)
{
    HANDLE read_end = nullptr, write_end = nullptr;
    if (fed) {
        // Both ends start out inheritable. If the child also held the writing end, closing ours
        // would never bring its input to an end.
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        if (!CreatePipe(&read_end, &write_end, &inherited, 1 << 20))
            return nullptr;
        // Only the child's end is handed down.
        SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    } else {
        read_end = open_null(GENERIC_READ);
    }
    HANDLE output = quiet ? open_null(GENERIC_WRITE) : nullptr;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // With this flag all three handles are taken from here, so the streams that are not silenced
    // must be filled in with this process's own.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    startup.hStdOutput = quiet ? output : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = quiet ? output : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    std::wstring program = wide_from_utf8(arguments[0]);
    std::wstring line = command_line(arguments);
    // CreateProcessW may write into the command line, hence the modifiable buffer; the TRUE lets
    // the child inherit handles.
    BOOL ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &started);
    // With our copy of the reading end gone, a write fails once the child has closed its own.
    // CreateFileW reports failure as INVALID_HANDLE_VALUE rather than null, so both are tested.
    if (read_end && read_end != INVALID_HANDLE_VALUE)
        CloseHandle(read_end);
    if (output && output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    if (!ok) {
        if (write_end)
            CloseHandle(write_end);
        return nullptr;
    }
    // Only the process handle is needed later, for waiting and the exit code.
    CloseHandle(started.hThread);
    return new ChildProcess{started.hProcess, write_end};
}

Fed feed_child(ChildProcess& child, const unsigned char* bytes, size_t size, std::string& why)
{
    while (size > 0) {
        // WriteFile counts in 32 bits, so larger sizes go in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls.
        DWORD piece = size > (1u << 30) ? (1u << 30) : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(child.input, bytes, piece, &written, nullptr)) {
            DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA)
                return Fed::closed;
            why = "system error " + std::to_string(error);
            return Fed::failed;
        }
        bytes += written;
        size -= written;
    }
    return Fed::all;
}

static void close_input(ChildProcess& child)
{
    if (child.input)
        CloseHandle(child.input);
    child.input = nullptr;
}

bool finish_child(ChildProcess* child, std::string& status)
{
    // The child sees the end of its input only once this is closed, so it comes before the endless
    // wait.
    close_input(*child);
    DWORD code = 1;
    bool waited = WaitForSingleObject(child->process, INFINITE) == WAIT_OBJECT_0 &&
                  GetExitCodeProcess(child->process, &code);
    CloseHandle(child->process);
    delete child;
    if (waited && code == 0)
        return true;
    status = waited ? "exited with status " + std::to_string(code) : std::string("was lost");
    return false;
}

void stop_child(ChildProcess* child)
{
    close_input(*child);
    TerminateProcess(child->process, 1);
    // TerminateProcess only starts the ending; the wait sees it through.
    WaitForSingleObject(child->process, INFINITE);
    CloseHandle(child->process);
    delete child;
}

// Windows has no signal for a closed pipe: the write fails.
void survive_broken_pipes() {}
