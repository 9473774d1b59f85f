// show/plan/show_reading.cpp: the show file's fields checked one by one into the scenes, clouds,
// cameras and fades of a ShowPlan; every fault is named by its field.
#include "show/plan/show_reading.h"

#include <cmath>
#include <cstdio>

#include "show/plan/show_json.h"

namespace {

using json = nlohmann::json;

// Times and levels are at most this (a little over 11 days in seconds; within 2^32 ms).
constexpr double latest_second = 1e6;
// Camera coordinates lie within this of the origin.
constexpr double farthest_coordinate = 1e6;

// One Reader goes through all the checks of a file. Each read function returns true with its
// output filled, or false with the fault noted here, and its caller passes the false straight up
// without adding a message.
struct Reader {
    std::string why;

    bool fail(const std::string& field, const std::string& what)
    {
        // The first fault is the one kept. Returning false lets a check be written as "return
        // r.fail(...)".
        if (why.empty())
            why = field + ": " + what;
        return false;
    }
};

std::string number_text(double value)
{
    char text[40];
    // Six significant digits at most: 18.5 is written "18.5", while the limit 1000000 comes out as
    // "1e+06".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What a value is, for a message: "a text", "a list", ...
std::string kind_of(const json& value)
{
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        // A longer text is not quoted, since a string may run to 1000 bytes and would swamp the
        // message.
        return s.size() <= 40 ? "\"" + s + "\"" : "a text";
    }
    if (value.is_number())
        return number_text(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    if (value.is_array())
        return "a list";
    if (value.is_object())
        return "an object";
    // Null is what remains: the parser refuses binary data, and the other kinds are handled above.
    return "null";
}

// Takes whole and fractional JSON numbers alike. out is written before the finite check, so its
// value counts only when this returns true.
bool read_number(Reader& r, const json& value, const std::string& field, double& out)
{
    if (!value.is_number())
        return r.fail(field, "is " + kind_of(value) + ", not a number");
    out = value.get<double>();
    if (!std::isfinite(out))
        return r.fail(field, "is not a finite number");
    return true;
}

// A time in seconds from the show's start, as milliseconds: whole where it is a whole number
// of them (within rounding), so that such marks give the very same progress as the
// millisecond clock's.
bool read_time(Reader& r, const json& value, const std::string& field, double& ms)
{
    double seconds = 0;
    if (!read_number(r, value, field, seconds))
        return false;
    if (seconds < 0)
        return r.fail(field, "is negative (" + number_text(seconds) + "); times count from the "
                             "show's start");
    // Checked in seconds, before the conversion, so a time that passes is at most 1e9 ms and fits
    // a 32-bit millisecond count.
    if (seconds > latest_second)
        return r.fail(field, number_text(seconds) + " s is later than a show runs (at most " +
                             number_text(latest_second) + " s)");
    ms = seconds * 1000.0;
    // The tolerance is a millionth of the time, and at least 1e-6 ms. At 18 s it is 0.018 ms:
    // 18.00001 s gives 18000.01 and becomes 18000, while 18.0004 s stays 18000.4. From about 500 s
    // on the tolerance reaches half a millisecond, so times there come out whole.
    const double whole = std::round(ms);
    if (std::fabs(ms - whole) <= 1e-6 * std::fmax(1.0, whole))
        ms = whole;
    return true;
}

// Exactly three numbers, each within the coordinate bound on either side of zero. Elements are
// written as they are read, so a fault at [2] leaves the first two already changed in out.
bool read_vector(Reader& r, const json& value, const std::string& field, double out[3])
{
    if (!value.is_array() || value.size() != 3)
        return r.fail(field, "is " + kind_of(value) + ", not a list of three numbers [x, y, z]");
    for (size_t i = 0; i < 3; ++i) {
        const std::string element = field + "[" + std::to_string(i) + "]";
        if (!read_number(r, value[i], element, out[i]))
            return false;
        if (std::fabs(out[i]) > farthest_coordinate)
            return r.fail(element, number_text(out[i]) + " is farther than " +
                                   number_text(farthest_coordinate) + " from the origin");
    }
    return true;
}

// The object's fields must all be among known (a misspelt field is not silently left out).
bool known_fields(Reader& r, const json& object, const std::string& field,
                  std::initializer_list<const char*> known)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        // The comparison is exact and minds case: "From" is refused where "from" is known.
        for (const char* name : known)
            found = found || it.key() == name;
        if (!found) {
            std::string list;
            for (const char* name : known)
                list += std::string(list.empty() ? "" : ", ") + name;
            // Cut because the parser lets a field name run to 1000 bytes.
            const std::string key = it.key().size() <= 40 ? it.key() : it.key().substr(0, 40) + "...";
            // The top-level object is passed with an empty field, so its keys are named without a
            // leading dot.
            return r.fail(field.empty() ? key : field + "." + key,
                          "is not a field here (the fields are " + list + ")");
        }
    }
    return true;
}

// Null means the field is absent. A field given as JSON null is present and yields a pointer, so
// "opacity": null is refused by read_level and not taken as left out. The pointer leads into
// object and holds while that is unchanged.
const json* member(const json& object, const char* name)
{
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Accepts two forms and turns both into one curve: a plain number becomes a single point, a list
// becomes its points in strictly rising time.
bool read_level(Reader& r, const json& value, const std::string& field, LevelCurve& curve)
{
    // Both ends, 0 and 1, are allowed. Callers run read_number first, so a level that is not
    // finite does not get this far.
    auto check = [&](const std::string& where, double level) {
        if (level < 0)
            return r.fail(where, "is negative (" + number_text(level) + "); levels go from 0 to 1");
        if (level > 1)
            return r.fail(where, number_text(level) + " is over 1; levels go from 0 to 1");
        return true;
    };
    if (value.is_number()) {
        double level = 0;
        if (!read_number(r, value, field, level) || !check(field, level))
            return false;
        // level_at holds a curve before its first and after its last point, so this one point
        // gives the level at every time; its time of 0 has no effect.
        curve = {LevelPoint{0.0, level}};
        return true;
    }
    // An empty list is refused because an empty curve already means that the camera's own level
    // applies.
    if (!value.is_array() || value.empty())
        return r.fail(field, "is " + kind_of(value) + ", not a level from 0 to 1 or a list of "
                             "[at, level] pairs");
    curve.clear();
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string pair = field + "[" + std::to_string(i) + "]";
        const json& item = value[i];
        if (!item.is_array() || item.size() != 2)
            return r.fail(pair, "is " + kind_of(item) + ", not a pair [at, level]");
        LevelPoint point{};
        if (!read_time(r, item[0], pair + "[0]", point.at_ms) ||
            !read_number(r, item[1], pair + "[1]", point.value) || !check(pair + "[1]", point.value))
            return false;
        // Equal times are refused too, so neighbouring points have a real span between them to
        // interpolate over. A sudden change is written as two close times, such as 2 and 2.001.
        // The comparison is made on the milliseconds after read_time's rounding.
        if (!curve.empty() && point.at_ms <= curve.back().at_ms)
            return r.fail(pair, "is out of order: at " + number_text(point.at_ms / 1000) +
                                " s is not after the pair before it");
        curve.push_back(point);
    }
    return true;
}

// Appends to keys as it goes and expects it empty at the start. After a fault it holds the keys
// before the bad one, which does not matter as the scene is then discarded.
bool read_keys(Reader& r, const json& camera, const std::string& field, std::vector<CameraKey>& keys)
{
    if (!known_fields(r, camera, field, {"keys"}))
        return false;
    const json* list = member(camera, "keys");
    const std::string keys_field = field + ".keys";
    if (!list)
        return r.fail(keys_field, "is missing: a keyed camera is {\"keys\": [{\"at\": ..., "
                                  "\"eye\": [x, y, z], \"look\": [x, y, z]}, ...]}");
    // One key is enough: keyed_pose holds the pose before the first key and after the last, so the
    // camera stands still.
    if (!list->is_array() || list->empty())
        return r.fail(keys_field, "is " + kind_of(*list) + ", not a list of one key or more");
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string key_field = keys_field + "[" + std::to_string(i) + "]";
        const json& item = (*list)[i];
        if (!item.is_object())
            return r.fail(key_field, "is " + kind_of(item) + ", not a key {\"at\": ..., \"eye\": "
                                     "[x, y, z], \"look\": [x, y, z]}");
        if (!known_fields(r, item, key_field, {"at", "eye", "look", "up"}))
            return false;
        // The up given here, (0, -1, 0), is what a key without "up" keeps.
        CameraKey key{0.0, {0, 0, 0}, {0, 0, 0}, {0.0, -1.0, 0.0}};
        // Has to come before the item["at"] lookups below: on a const json, operator[] with an
        // absent key is undefined behaviour, not an error that could be reported.
        for (const char* name : {"at", "eye", "look"})
            if (!member(item, name))
                return r.fail(key_field + "." + name, "is missing");
        if (!read_time(r, item["at"], key_field + ".at", key.at_ms) ||
            !read_vector(r, item["eye"], key_field + ".eye", key.eye) ||
            !read_vector(r, item["look"], key_field + ".look", key.look))
            return false;
        if (const json* up = member(item, "up")) {
            if (!read_vector(r, *up, key_field + ".up", key.up))
                return false;
            // Only the exact zero vector is refused; up need not have length 1.
            if (key.up[0] == 0 && key.up[1] == 0 && key.up[2] == 0)
                return r.fail(key_field + ".up", "is [0, 0, 0], which points nowhere");
        }
        // Strictly rising times keep the keys in the order ShowScene promises and leave no segment
        // of zero length for keyed_pose.
        if (!keys.empty() && key.at_ms <= keys.back().at_ms)
            return r.fail(key_field + ".at", "is out of order: " + number_text(key.at_ms / 1000) +
                                             " s is not after the key before it (" +
                                             number_text(keys.back().at_ms / 1000) + " s)");
        keys.push_back(key);
    }
    return true;
}

// A text picks one of the built-in paths and leaves scene.keys empty; an object makes the camera
// keyed and fills them. Each way of returning true sets scene.camera.
bool read_camera(Reader& r, const json& value, const std::string& field, ShowScene& scene)
{
    if (value.is_string()) {
        const std::string& name = value.get_ref<const std::string&>();
        if (name == "tower-orbit")
            scene.camera = SceneCamera::tower_orbit;
        else if (name == "city-flight")
            scene.camera = SceneCamera::city_flight;
        else if (name == "city-into-white")
            scene.camera = SceneCamera::city_into_white;
        else
            return r.fail(field, kind_of(value) + " is not a camera (tower-orbit, city-flight, "
                                 "city-into-white, or {\"keys\": [...]})");
        return true;
    }
    if (!value.is_object())
        return r.fail(field, "is " + kind_of(value) + ", not a camera's name or {\"keys\": [...]}");
    scene.camera = SceneCamera::keyed;
    return read_keys(r, value, field, scene.keys);
}

// The cloud file a scene's cloud names, added to the show's clouds once.
bool read_cloud(Reader& r, const json& value, const std::string& field, ShowPlan& show, int& index)
{
    if (!value.is_string())
        return r.fail(field, "is " + kind_of(value) + ", not a cloud's name (tower, city or a "
                             "file such as harbour.bin)");
    // A copy, as the short names are replaced below. "tower" and "tower.bin" thus end as the same
    // entry, index 0, and "city" shares index 1 with "tokyo.bin".
    std::string name = value.get<std::string>();
    if (name == "tower")
        name = "tower.bin";
    else if (name == "city")
        name = "tokyo.bin";
    if (name.empty())
        return r.fail(field, "is empty");
    if (name.size() > 255)
        return r.fail(field, "is longer than a file name may be (255 bytes)");
    if (name == "." || name == "..")
        return r.fail(field, "\"" + name + "\" is a folder, not a cloud file");
    // Goes byte by byte. Without separators or a colon, the name joined by path_in_folder stays a
    // file directly in the show's folder.
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':')
            return r.fail(field, kind_of(value) + " names a folder; a cloud file is taken from "
                                 "the show's own folder only");
        // The cast matters where char is signed: the bytes of a UTF-8 letter such as é would be
        // negative, hence below 0x20, and the name would be refused.
        if ((unsigned char)c < 0x20 || c == 0x7f)
            return r.fail(field, "holds a control character");
    }
    // Names are matched exactly. If two scenes name harbour.bin, the first adds it as index 2 and
    // the second finds it there, so load_show_clouds loads it once.
    for (size_t i = 0; i < show.clouds.size(); ++i)
        if (show.clouds[i] == name) {
            index = int(i);
            return true;
        }
    show.clouds.push_back(name);
    index = int(show.clouds.size() - 1);
    return true;
}

// Builds the scene in a local and appends it once every field has passed. A new cloud name may
// already be in show.clouds when a later field fails; read_show then drops the whole plan.
bool read_scene(Reader& r, const json& value, const std::string& field, ShowPlan& show)
{
    if (!value.is_object())
        return r.fail(field, "is " + kind_of(value) + ", not a scene {\"from\": ..., \"to\": ..., "
                             "\"cloud\": ..., \"camera\": ...}");
    if (!known_fields(r, value, field,
                      {"from", "to", "cloud", "camera", "opacity", "background", "logo"}))
        return false;
    // The required fields are looked for first, since the value["from"] style of lookup below
    // needs them to exist.
    for (const char* name : {"from", "to", "cloud", "camera"})
        if (!member(value, name))
            return r.fail(field + "." + name, "is missing");
    // These are the values of the optional fields when left out: no opacity or background points,
    // and no logo. The camera is a placeholder that read_camera replaces.
    ShowScene scene{0, 0, 0, SceneCamera::keyed, {}, {}, {}, false};
    if (!read_time(r, value["from"], field + ".from", scene.from_ms) ||
        !read_time(r, value["to"], field + ".to", scene.to_ms))
        return false;
    // A scene plays while from < elapsed <= to, so one with equal ends would never be drawn.
    if (scene.to_ms <= scene.from_ms)
        return r.fail(field + ".to", "is not after from (" + number_text(scene.to_ms / 1000) +
                                     " s, from " + number_text(scene.from_ms / 1000) + " s)");
    if (!read_cloud(r, value["cloud"], field + ".cloud", show, scene.cloud) ||
        !read_camera(r, value["camera"], field + ".camera", scene))
        return false;
    if (const json* opacity = member(value, "opacity"))
        if (!read_level(r, *opacity, field + ".opacity", scene.opacity))
            return false;
    if (const json* background = member(value, "background"))
        if (!read_level(r, *background, field + ".background", scene.background))
            return false;
    if (const json* logo = member(value, "logo")) {
        if (!logo->is_boolean())
            return r.fail(field + ".logo", "is " + kind_of(*logo) + ", not true or false");
        scene.logo = logo->get<bool>();
    }
    // Scenes stay in the file's order; they are not sorted or compared with one another here.
    show.scenes.push_back(std::move(scene));
    return true;
}

// Checks the top level in a fixed order: version, field names, length, then scenes. Checking the
// version before the field names means that a file of another version is told so, and not that
// some field of it is unknown.
bool read_plan(Reader& r, const json& root, ShowPlan& show)
{
    if (!root.is_object())
        return r.fail("the file", "is " + kind_of(root) + ", not a show {\"korvan-show\": 1, ...}");
    const json* version = member(root, "korvan-show");
    if (!version)
        return r.fail("korvan-show", "is missing: a show file starts {\"korvan-show\": 1, ...}");
    // The kind is tested first because get would throw on a text. A version written 1.0 is a
    // fractional number to the parser and is refused.
    if (!version->is_number_integer() || version->get<int64_t>() != 1)
        return r.fail("korvan-show", "version " + kind_of(*version) +
                                     " is not one this program plays (it plays 1)");
    if (!known_fields(r, root, "", {"korvan-show", "length", "scenes"}))
        return false;
    const json* length = member(root, "length");
    if (!length)
        return r.fail("length", "is missing: a number of seconds, or \"music\"");
    if (length->is_string() && length->get_ref<const std::string&>() == "music") {
        show.length_is_music = true;
        // A placeholder that keeps the plan complete; read_show_file puts the measured length in
        // its place.
        show.length_ms = fallback_music_length_ms;
    } else if (length->is_string()) {
        return r.fail("length", kind_of(*length) + " is neither a number of seconds nor \"music\"");
    } else {
        // A length of any other kind, such as a list or true, ends up here and is refused by
        // read_number.
        if (!read_time(r, *length, "length", show.length_ms))
            return false;
        // Negative lengths were refused by read_time, so this catches 0, including one that
        // rounding made: 1e-10 s is 1e-7 ms, within the tolerance of 0.
        if (show.length_ms <= 0)
            return r.fail("length", "is 0: the show would end before it starts");
    }
    const json* scenes = member(root, "scenes");
    if (!scenes)
        return r.fail("scenes", "is missing: a list of scenes");
    if (!scenes->is_array() || scenes->empty())
        return r.fail("scenes", "is " + kind_of(*scenes) + ", not a list of one scene or more");
    // The index in the field name lets a message point to the spot, as in
    // "scenes[2].camera.keys[0].at". The first faulty scene ends the reading.
    for (size_t i = 0; i < scenes->size(); ++i)
        if (!read_scene(r, (*scenes)[i], "scenes[" + std::to_string(i) + "]", show))
            return false;
    return true;
}

}  // namespace

// Works in two stages: parse_show_json turns the bytes into a tree and faults there carry a line
// and column, then read_plan checks the tree and faults there carry a field name. show is assigned
// only when both succeed, so on false it is as the caller left it.
bool read_show(const char* bytes, size_t size, ShowPlan& show, std::string& why)
{
    // Caught before parsing, so an empty file gets a plain message and not a syntax error.
    if (size == 0) {
        why = "is empty";
        return false;
    }
    json root;
    if (!parse_show_json(bytes, size, root, why))
        return false;
    ShowPlan read;
    // Must be in place before read_plan: read_cloud searches this list, and the tower and city
    // constants rely on these being entries 0 and 1.
    read.clouds = {"tower.bin", "tokyo.bin"};
    read.length_ms = 0;
    read.length_is_music = false;
    // Past its last scene a show from a file is black, unlike the built-in one.
    read.last_scene_runs_on = false;
    Reader r;
    if (!read_plan(r, root, read)) {
        // Names and texts from the file are quoted in the message: no control character of
        // theirs breaks its line.
        why = r.why;
        // Each such byte becomes one '?': a field name holding a newline is shown with '?' in its
        // place. Bytes of 0x80 and above stay, so UTF-8 names remain readable.
        for (char& c : why)
            if ((unsigned char)c < 0x20 || c == 0x7f)
                c = '?';
        return false;
    }
    show = std::move(read);
    return true;
}
