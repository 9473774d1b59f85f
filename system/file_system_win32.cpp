// system/file_system_win32.cpp: files and folders on Windows, opened by their wide-character names.
#include "system/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "system/wide_text_win32.h"

// The errno value closest to the system's last error, for messages made with strerror.
static int errno_from_last_error()
{
    // Only the codes a user can act on get an errno of their own; a full disk, for instance,
    // becomes ENOSPC whichever of the two codes reports it.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    // Every other code becomes EIO, so strerror then gives a general input/output message.
    default: return EIO;
    }
}

std::FILE* open_file(const std::string& path, const char* mode)
{
    // Widens the mode character by character, which is enough for ASCII modes such as "rb";
    // _wfopen takes both arguments as wide text.
    std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(wide_from_utf8(path).c_str(), wide_mode.c_str());
}

int seek_file(std::FILE* file, int64_t offset, int origin)
{
    // The plain fseek takes a long, which has 32 bits on Windows and could not reach past 2 GiB.
    return _fseeki64(file, offset, origin);
}

int64_t tell_file(std::FILE* file)
{
    return _ftelli64(file);
}

PathKind path_kind(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(wide_from_utf8(path).c_str());
    // A failed query of whatever cause lands here, so a path that cannot be examined counts as
    // missing too.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::folder;
    return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::other : PathKind::file;
}

bool stamp_of_open_file(std::FILE* file, FileStamp& stamp)
{
    // The handle still belongs to file and must not be closed here. Asking through it rather than
    // by path describes the file that was opened, even if its name has since gone to another.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return false;
    stamp.device = info.dwVolumeSerialNumber;
    // A file index is unique only within its volume, so identity means something only together
    // with device. The halves join as high * 2^32 + low: high 1 and low 5 give 4294967301.
    stamp.identity = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    stamp.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    // 100-nanosecond ticks since 1601.
    uint64_t ticks = uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 |
                     info.ftLastWriteTime.dwLowDateTime;
    // There are 10,000,000 ticks in a second: 25,000,003 ticks give 2 s and 5,000,003 * 100 =
    // 500,000,300 ns. The seconds still count from 1601, not 1970.
    stamp.modified_s = int64_t(ticks / 10000000);
    stamp.modified_ns = int64_t(ticks % 10000000 * 100);
    return true;
}

bool regular_file_size(const std::string& path, uint64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The query must succeed before data is read, which the order of the || ensures. On false,
    // size keeps its old value.
    if (!GetFileAttributesExW(wide_from_utf8(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return true;
}

bool create_folder_unless_there(const std::string& path, std::string& why)
{
    // Trying first and then accepting ERROR_ALREADY_EXISTS leaves no gap between a check and the
    // making in which another process could get in. Only the last part of the path is made, so its
    // parent must exist.
    if (CreateDirectoryW(wide_from_utf8(path).c_str(), nullptr) ||
        GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    why = "cannot make the folder " + path + ": " + std::strerror(errno_from_last_error());
    return false;
}

bool folder_is_writable(const std::string& path, std::string& why)
{
    if (_waccess(wide_from_utf8(path).c_str(), 2) == 0)
        return true;
    // _waccess is a C runtime call that sets errno itself, so nothing needs translating from the
    // last error.
    why = "cannot write in the folder " + path + ": " + std::strerror(errno);
    return false;
}

std::FILE* create_file_beside(const std::string& path, std::string& temporary_path)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The process id keeps two processes that start in the same tick from trying the same names.
    uint64_t seed = GetTickCount64() * 2654435761u ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".partial-";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            // Takes high bits of the seed, because the low bits of such a generator repeat after
            // short cycles. A shifted value of 37 leaves 1, the letter b.
            name += letters[(seed >> 33) % 36];
        }
        // CREATE_NEW tests for the name and takes it in one step, so an existing file is never
        // opened. Share mode 0 keeps others from opening the file until it is closed.
        HANDLE handle = CreateFileW(wide_from_utf8(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Only a taken name is worth another try, and the seed has already moved on; other
            // errors end the search.
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            errno = errno_from_last_error();
            return nullptr;
        }
        // From here the descriptor owns the handle, and once _fdopen succeeds the stream owns the
        // descriptor, so the caller's fclose closes all three.
        int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        std::FILE* file = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
        if (!file) {
            // Closes through the descriptor if there is one, since that closes the handle as well;
            // closing both would close it twice. This comes before the delete, which an open
            // handle without sharing would block.
            descriptor >= 0 ? _close(descriptor) : CloseHandle(handle);
            DeleteFileW(wide_from_utf8(name).c_str());
            errno = EIO;
            return nullptr;
        }
        // Set only on success; after a failure the caller's string is as it was.
        temporary_path = name;
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

// A new file on Windows already has its folder's permissions.
void give_usual_permissions(std::FILE*) {}

bool replace_file(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
    // which could be seen half done.
    if (MoveFileExW(wide_from_utf8(from).c_str(), wide_from_utf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = errno_from_last_error();
    return false;
}

void remove_file(const std::string& path)
{
    // The result is dropped, so a file that is absent or cannot be deleted goes unreported.
    DeleteFileW(wide_from_utf8(path).c_str());
}

bool standard_error_is_terminal()
{
    // A standard error redirected to a disk file or a pipe has another type and gives false.
    return GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}
