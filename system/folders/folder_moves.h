// system/folders/folder_moves.h: a folder made beside another under a name of its own, renamed into
// place whole, or removed once emptied: what writing a folder all or nothing takes.
#pragma once

#include <string>

// A new empty folder beside path, named path + ".partial-" and a suffix no other file has; its
// name goes into made. False, with the reason in why, when none can be made.
bool make_folder_beside(const std::string& path, std::string& made, std::string& why);
// Renames the folder from to to, where nothing is; false, with the reason in why, when it cannot.
bool rename_folder(const std::string& from, const std::string& to, std::string& why);
// Removes an empty folder; nothing when it is not empty or not there.
void remove_empty_folder(const std::string& path);
