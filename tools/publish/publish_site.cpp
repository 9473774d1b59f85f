// tools/publish/publish_site.cpp: gathers the site in a folder beside OUT, then moves it into place.
#include "tools/publish/publish_site.h"

#include <cstdio>
#include <vector>

#include "system/file_system.h"
#include "content/default_content.h"
#include "system/folders/folder_moves.h"
#include "system/folders/program_folder.h"
#include "tools/publish/gzip_bytes.h"
#include "tools/publish/site_files_io.h"
#include "tools/publish/site_list.h"
#include "tools/publish/site_poster.h"
#include "show/plan/show_reading.h"

// Builds a site in a temporary folder and puts it in place only once it is complete. publish_site
// first has site_names work out each name the site will hold, and checks those names against what
// is already in out. fill_site then copies, draws and compresses into a folder beside out, which
// is finally renamed to out or emptied into it. The same list of names drives the check, the move
// and the clean-up, so whatever fill_site leaves in the folder must be in that list.
bool find_page_folder(std::string& folder, std::string& looked)
{
    std::string here = program_folder();
    const std::string candidates[] = {here + "/web", here + "/../share/korvan/web"};
    looked.clear();
    for (const std::string& candidate : candidates) {
        if (path_kind(candidate + "/" + site_list_name) == PathKind::file) {
            folder = candidate;
            return true;
        }
        // Gathers the failed candidates for the caller's message, as in "/opt/k/web and
        // /opt/k/../share/korvan/web".
        looked += (looked.empty() ? "" : " and ") + candidate;
    }
    return false;
}

static bool is_cloud(const std::string& name)
{
    for (const char* cloud : gzipped_show_files)
        if (name == cloud)
            return true;
    return false;
}

static bool in_show_folder(const std::string& show_folder, const std::string& name)
{
    // Only a regular file counts, so a folder called logo.png is treated as a lacking file.
    // site_names and fill_site both ask here, which keeps the planned names and the written files
    // in step.
    return path_kind(show_folder + "/" + name) == PathKind::file;
}

// The further clouds the folder's show.json names (beyond tokyo.bin and tower.bin) that the
// folder holds and whose names no file of the site takes; none for a folder without a show file
// or with one that cannot be played (the show plays the default one then, and says why).
static std::vector<std::string> further_clouds(const std::string& show_folder,
                                               const std::vector<std::string>& taken)
{
    std::vector<std::string> clouds;
    ByteBuffer bytes;
    std::string why;
    if (!in_show_folder(show_folder, show_file_name) ||
        !read_bytes(show_folder + "/" + show_file_name, bytes, why))
        return clouds;
    ShowPlan show;
    if (!read_show(reinterpret_cast<const char*>(bytes.data()), bytes.size(), show, why)) {
        std::printf("%s: %s; the site plays the default show\n", show_file_name, why.c_str());
        return clouds;
    }
    for (size_t i = 2; i < show.clouds.size(); ++i) {
        const std::string& name = show.clouds[i];
        bool clashes = false;
        for (const std::string& other : taken)
            clashes = clashes || other == name || other == name + ".gz";
        if (clashes)
            std::printf("%s: the cloud %s has the name of one of the site's files: left out\n",
                        show_file_name, name.c_str());
        else if (!in_show_folder(show_folder, name))
            std::printf("%s: none in %s, its scenes are drawn without it\n", name.c_str(),
                        show_folder.c_str());
        else
            clouds.push_back(name);
    }
    return clouds;
}

// The names the site holds: the page's files that are there, the show's (the clouds the folder
// has gzipped, none for a cloud the page makes), the list of the clouds made, the poster.
static bool site_names(const std::string& show_folder, const std::string& page_folder,
                       std::vector<std::string>& page, std::vector<std::string>& all,
                       std::string& why)
{
    ByteBuffer list;
    if (!read_bytes(page_folder + "/" + site_list_name, list, why))
        return false;
    std::vector<SiteFile> files;
    if (!parse_site_list(std::string(list.begin(), list.end()), files, why))
        return false;
    for (const SiteFile& file : files) {
        if (path_kind(page_folder + "/" + file.name) == PathKind::file)
            page.push_back(file.name);
        else if (!file.optional) {
            why = "the page in " + page_folder + " lacks " + file.name;
            return false;
        }
    }
    all = page;
    for (const char* name : show_file_names) {
        if (!is_cloud(name))
            all.push_back(name);
        else if (in_show_folder(show_folder, name))
            all.push_back(std::string(name) + ".gz");
    }
    all.push_back(made_clouds_name);
    all.push_back(poster_name);
    if (in_show_folder(show_folder, show_file_name))
        all.push_back(show_file_name);
    for (const std::string& cloud : further_clouds(show_folder, all))
        all.push_back(cloud + ".gz");
    return true;
}

// The site's files that were a plain cloud, gzipped (NAME.gz among names, NAME in the site).
static std::vector<std::string> gzipped_names(const std::vector<std::string>& names)
{
    std::vector<std::string> clouds;
    for (const std::string& name : names)
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
            clouds.push_back(name.substr(0, name.size() - 3));
    return clouds;
}

static bool copy_file(const std::string& from, const std::string& to, std::string& why)
{
    ByteBuffer bytes;
    return read_bytes(from, bytes, why) && write_bytes(to, bytes, why);
}

// Fills the folder: the page, the show's files (or the default ones), the poster, the clouds
// gzipped in place of their plain files; a default cloud, made here for the poster, is left to
// the page to make and named in the list of the clouds made.
static bool fill_site(const std::string& show_folder, const std::string& page_folder,
                      const std::vector<std::string>& page, const std::vector<std::string>& names,
                      const std::string& site, std::string& why)
{
    for (const std::string& name : page)
        if (!copy_file(page_folder + "/" + name, site + "/" + name, why))
            return false;
    bool lacking = false;
    for (const char* name : show_file_names) {
        if (!in_show_folder(show_folder, name)) {
            std::printf("%s: none in %s, the default one is %s\n", name, show_folder.c_str(),
                        is_cloud(name) ? "made by the page" : "made");
            lacking = true;
        } else if (!copy_file(show_folder + "/" + name, site + "/" + name, why)) {
            return false;
        }
    }
    if (lacking && !write_default_content(site, false, why))
        return false;
    // The show file and the further clouds it names, which the poster draws too.
    if (in_show_folder(show_folder, show_file_name) &&
        !copy_file(show_folder + "/" + show_file_name, site + "/" + show_file_name, why))
        return false;
    std::vector<std::string> further;
    for (const std::string& cloud : gzipped_names(names))
        if (!is_cloud(cloud)) {
            further.push_back(cloud);
            if (!copy_file(show_folder + "/" + cloud, site + "/" + cloud, why))
                return false;
        }
    if (!write_poster(site, site + "/" + poster_name, why))
        return false;
    for (const std::string& cloud : further) {
        ByteBuffer plain, gzipped;
        const std::string path = site + "/" + cloud;
        if (!read_bytes(path, plain, why) || !gzip_bytes(plain, gzipped, why) ||
            !write_bytes(path + ".gz", gzipped, why))
            return false;
        remove_file(path);
    }
    std::string made;
    for (const char* name : gzipped_show_files) {
        std::string path = site + "/" + name;
        if (!in_show_folder(show_folder, name)) {
            made += std::string(name) + "\n";
        } else {
            ByteBuffer plain, gzipped;
            if (!read_bytes(path, plain, why) || !gzip_bytes(plain, gzipped, why) ||
                !write_bytes(path + ".gz", gzipped, why))
                return false;
        }
        remove_file(path);
    }
    return write_bytes(site + "/" + made_clouds_name, ByteBuffer(made.begin(), made.end()), why);
}

static void remove_site_folder(const std::string& site, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        remove_file(site + "/" + name);
    for (const char* name : show_file_names)
        remove_file(site + "/" + name);
    for (const std::string& cloud : gzipped_names(names))
        remove_file(site + "/" + cloud);
    remove_empty_folder(site);
}

// Moves every file of the site from the folder beside out into the existing folder out.
static bool move_into(const std::string& site, const std::string& out,
                      const std::vector<std::string>& names, std::string& why)
{
    // Files of out that are not in names are not touched, so a user's own files there stay.
    for (const std::string& name : names)
        if (!replace_file(site + "/" + name, out + "/" + name)) {
            why = "cannot move " + name + " into " + out;
            return false;
        }
    remove_empty_folder(site);
    return true;
}

bool publish_site(const std::string& show_folder, const std::string& page_folder,
                  const std::string& out, bool force, std::string& why)
{
    if (path_kind(show_folder) != PathKind::folder) {
        why = show_folder + " is not a folder";
        return false;
    }
    std::vector<std::string> page, names;
    if (!site_names(show_folder, page_folder, page, names, why))
        return false;
    PathKind out_kind = path_kind(out);
    if (out_kind != PathKind::missing && out_kind != PathKind::folder) {
        why = out + " is not a folder";
        return false;
    }
    if (out_kind == PathKind::folder && !force)
        for (const std::string& name : names)
            if (path_kind(out + "/" + name) != PathKind::missing) {
                why = out + " already holds " + name + " (--force replaces the site's files)";
                return false;
            }
    std::string site;
    if (!make_folder_beside(out, site, why))
        return false;
    bool done = fill_site(show_folder, page_folder, page, names, site, why);
    if (done)
        done = out_kind == PathKind::missing ? rename_folder(site, out, why)
                                             : move_into(site, out, names, why);
    if (!done)
        remove_site_folder(site, names);
    return done;
}
