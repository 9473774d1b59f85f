// tools/publish/site_list.h: the page's files a published site holds, as web/site_files.txt lists them.
#pragma once

#include <string>
#include <vector>

struct SiteFile {
    std::string name;
    bool optional = false;   // may be missing from a build ("?" after the name)
};

// The show's own files, taken from the show's folder (or made as the default ones).
inline constexpr const char* show_file_names[] = {"tokyo.bin", "tower.bin", "logo.png", "music.mp3"};
// The clouds the show's folder has go onto the site gzipped, under their name and ".gz"; a
// missing one is made by the page (made_clouds_name).
inline constexpr const char* gzipped_show_files[] = {"tokyo.bin", "tower.bin"};
inline constexpr const char site_list_name[] = "site_files.txt";
// The clouds the page makes itself (the default ones, for a show folder without them), one name
// a line and nothing else; every site holds it, empty when the folder had both clouds.
inline constexpr const char made_clouds_name[] = "default_clouds.txt";
inline constexpr const char poster_name[] = "poster.jpg";

// Reads the list from text: one name a line, "#" lines and blank lines skipped. False, with the
// reason in why, for a name that is not a plain file name (a folder, a separator, "..").
bool parse_site_list(const std::string& text, std::vector<SiteFile>& files, std::string& why);
