// tools/publish/publish_site.h: a show's folder written out as a static web site.
#pragma once

#include <string>

// The page folder of this install: "web" beside the program (the unpacked zip, the build tree),
// then "../share/korvan/web" from it (the .deb). False, with where it looked in looked, when
// neither holds the page's list.
bool find_page_folder(std::string& folder, std::string& looked);

// Writes into out the page's files from page_folder, the show's files from show_folder (the
// default ones where it lacks any; the clouds gzipped) and the poster. out is written whole or
// not at all: everything goes into a folder beside it first. Files of the site already in out
// are replaced only with force. False, with the reason in why, and out as it was, on failure.
bool publish_site(const std::string& show_folder, const std::string& page_folder,
                  const std::string& out, bool force, std::string& why);
