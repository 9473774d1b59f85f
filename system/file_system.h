// system/file_system.h: the files and folders the tools read and write, named in UTF-8; one
// implementation per system (on Windows every name is opened by its wide-character form).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens the file with fopen's mode ("rb", "wb"); null, with errno set, when it cannot.
std::FILE* open_file(const std::string& path, const char* mode);

// fseek and ftell with 64-bit offsets, for files past 2 GiB on every system.
int seek_file(std::FILE* file, int64_t offset, int origin);
int64_t tell_file(std::FILE* file);

enum class PathKind { missing, file, folder, other };
PathKind path_kind(const std::string& path);

// What tells one version of a file from another: where it lives, its size and its last change.
struct FileStamp {
    uint64_t device = 0, identity = 0, size = 0;
    int64_t modified_s = 0, modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
bool stamp_of_open_file(std::FILE* file, FileStamp& stamp);
// The size of the file at path; false when it has none (missing, or no regular file).
bool regular_file_size(const std::string& path, uint64_t& size);

// Makes a folder; true when it is there afterwards. why says what went wrong otherwise.
bool make_folder(const std::string& path, std::string& why);
// The system's part of it: makes the folder unless something is at path already.
bool create_folder_unless_there(const std::string& path, std::string& why);
// Whether files can be made in the folder; why says why not.
bool folder_is_writable(const std::string& path, std::string& why);

// A new file beside path, named path + ".partial-" and a suffix no other file has, opened for
// writing; its name goes into temporary_path. Null, with errno set, when none can be made.
std::FILE* create_file_beside(const std::string& path, std::string& temporary_path);
// Gives a file made by create_file_beside the permissions any new file gets.
void give_usual_permissions(std::FILE* file);
// Renames from to to, replacing any file there; false, with errno set, when it cannot.
bool replace_file(const std::string& from, const std::string& to);
void remove_file(const std::string& path);

bool standard_error_is_terminal();
