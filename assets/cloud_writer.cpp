// assets/cloud_writer.cpp: cloud files written through a temporary file and a rename.
#include "assets/cloud_writer.h"

#include <cerrno>
#include <cstring>

#include "system/file_system.h"

// The reason comes from errno as it stands at this call, so another library call made in between
// can change the text.
static std::string error_text(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Creates a fresh temporary file next to path.
static std::FILE* open_temporary(const std::string& path, std::string& temporary_path,
                                 std::string& why)
{
    std::FILE* file = create_file_beside(path, temporary_path);
    if (!file)
        why = error_text("cannot create a file beside", path);
    return file;
}

// Closes the temporary file and renames it into place, or removes it on any failure.
static bool close_and_rename(std::FILE* file, const std::string& temporary_path,
                             const std::string& path, bool ok, std::string& why)
{
    // The flush and the close run even after an earlier failure, but then leave why alone, so the
    // first error is the one reported.
    if (std::fflush(file) != 0 && ok) {
        why = error_text("cannot write", path);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        why = error_text("cannot write", path);
        ok = false;
    }
    // The rename comes only after a successful close, when all buffered bytes have been handed to
    // the system; until then path itself is not touched.
    if (ok && !replace_file(temporary_path, path)) {
        why = error_text("cannot rename the finished file to", path);
        ok = false;
    }
    if (!ok)
        remove_file(temporary_path);
    return ok;
}

bool write_file_atomically(const std::string& path, const ByteBuffer& bytes, std::string& why)
{
    std::string temporary_path;
    std::FILE* file = open_temporary(path, temporary_path, why);
    if (!file)
        return false;
    // An empty buffer, whose data pointer may be null, skips fwrite and gives an empty file.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!ok)
        why = error_text("cannot write", path);
    give_usual_permissions(file);
    // Called after a failed write too, since this is what closes and removes the temporary file.
    return close_and_rename(file, temporary_path, path, ok, why);
}

static void flush_pending(CloudFileWriter& writer)
{
    // After one failed write the later blocks are dropped, yet pending is still emptied so that it
    // does not keep growing. The failure comes out in finish_cloud_writer.
    if (!writer.pending.empty() && !writer.failed &&
        std::fwrite(writer.pending.data(), 1, writer.pending.size(), writer.file) !=
            writer.pending.size())
        writer.failed = true;
    writer.pending.clear();
}

bool open_cloud_writer(CloudFileWriter& writer, const std::string& path, std::string& why)
{
    writer = CloudFileWriter{};
    writer.path = path;
    writer.file = open_temporary(path, writer.temporary_path, why);
    if (!writer.file)
        return false;
    // The header goes first with a count of 0, holding its 16 bytes so that the points land behind
    // it. The real count is known only at the end.
    writer.pending.resize(cloud_header_size);
    put_cloud_header(writer.pending.data(), 0);
    return true;
}

void append_cloud_point(CloudFileWriter& writer, const CloudPoint& point)
{
    size_t at = writer.pending.size();
    writer.pending.resize(at + cloud_point_size);
    put_cloud_point(writer.pending.data() + at, point);
    ++writer.count;
    // Points are written in blocks of 1 MiB. The first holds the 16-byte header and 65535 points
    // of 16 bytes, 1048576 bytes together; later ones hold 65536 points.
    if (writer.pending.size() >= (1u << 20))
        flush_pending(writer);
}

bool finish_cloud_writer(CloudFileWriter& writer, std::string& why)
{
    flush_pending(writer);
    bool ok = !writer.failed;
    if (!ok)
        why = error_text("cannot write", writer.path);
    // The header stores the count in 32 bits, so a larger one would be cut short by the cast
    // below.
    if (ok && writer.count > UINT32_MAX) {
        why = "too many points for one cloud file (at most 4294967295)";
        ok = false;
    }
    if (ok) {
        unsigned char header[cloud_header_size];
        put_cloud_header(header, uint32_t(writer.count));
        // Goes back to the start and writes over the placeholder header, now that all points have
        // been passed to the file.
        if (seek_file(writer.file, 0, SEEK_SET) != 0 ||
            std::fwrite(header, 1, sizeof header, writer.file) != sizeof header) {
            why = error_text("cannot write", writer.path);
            ok = false;
        }
    }
    if (ok)
        give_usual_permissions(writer.file);
    ok = close_and_rename(writer.file, writer.temporary_path, writer.path, ok, why);
    // The file is closed by now whatever the outcome; null makes a later abandon_cloud_writer do
    // nothing.
    writer.file = nullptr;
    return ok;
}

void abandon_cloud_writer(CloudFileWriter& writer)
{
    // Null after a failed open or a finish, when no temporary file is left for this writer to
    // close.
    if (!writer.file)
        return;
    std::fclose(writer.file);
    writer.file = nullptr;
    remove_file(writer.temporary_path);
}
