// cloudio/laz/laz_reader.cpp: the chunks of a LAZ file, found through the chunk table (or one after
// another without it), decoded several at a time on worker threads and handed over in file order,
// with memory bounded by a few chunks per worker.
#include "cloudio/laz/laz_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "cloudio/core/little_endian.h"
#include "cloudio/core/reader_support.h"
#include "cloudio/laz/layered/laz_layered.h"
#include "cloudio/laz/laz_container.h"
#include "cloudio/laz/laz_workers.h"
#include "cloudio/laz/pointwise/laz_pointwise.h"
#include "system/file_system.h"
#include "system/threads/core_count.h"
#include "system/threads/tool_threads.h"

// A chunk whose records would take more than this is decoded a piece at a time (pointwise) or
// refused (layered, whose layers must all be decoded at once).
static const uint64_t largest_chunk_records = uint64_t(64) << 20;
static const uint32_t streamed_slice = 4096;   // points per piece of a streamed chunk
// No writer gets a point into less than 1/32 of a bit.
static const uint64_t most_points_a_byte = 256;

// What every way of decoding shares: the file, the layout and where the points go.
struct LazRun {
    const LazFile* file;
    const LazSetup* setup;
    const LasPointLayout* layout;
    size_t record_length;
    const ImportCallbacks* callbacks;
    ImportSummary* summary;
    size_t chunk_count;
    LazRecordVisitor visit;    // when set, records go here whole instead of becoming points
    void* visit_context;
};

static std::string chunk_error(const LazRun& run, size_t index, uint64_t offset,
                               const std::string& what)
{
    // Without a chunk table, chunks of variable size are not counted before they are read.
    std::string of = run.chunk_count ? " of " + std::to_string(run.chunk_count) : "";
    return at_byte(*run.file->name, offset) + "chunk " + std::to_string(index + 1) + of + ": " +
           what;
}

static void deliver_records(const LazRun& run, const unsigned char* records, uint32_t count)
{
    if (run.visit) {
        for (uint32_t n = 0; n < count; ++n)
            run.visit(records + size_t(n) * run.record_length, run.record_length,
                      run.visit_context);
        return;
    }
    for (uint32_t n = 0; n < count; ++n)
        deliver_las_record(records + size_t(n) * run.record_length, *run.layout, *run.callbacks,
                           *run.summary);
}

static void report_chunk_done(const LazRun& run, uint64_t end)
{
    if (run.callbacks->progress)
        run.callbacks->progress(end, run.callbacks->context);
}

// A pointwise chunk decoded and handed over a slice at a time, on this thread; bytes holds the
// chunk (or everything up to the end of the points, when its end is not known). used is the
// chunk's length once decoded.
static bool stream_chunk(const LazRun& run, size_t index, uint64_t offset,
                         const std::vector<unsigned char>& bytes, uint32_t count, uint32_t deliver,
                         size_t& used, std::string& error)
{
    const LazSetup& setup = *run.setup;
    std::unique_ptr<PointwiseStream, void (*)(PointwiseStream*)> stream(
        open_pointwise_stream(setup.items.data(), int(setup.items.size()), run.record_length),
        close_pointwise_stream);
    uint32_t slice = std::min(count, streamed_slice);
    std::vector<unsigned char> records(size_t(slice) * run.record_length);
    uint64_t error_at = 0;
    std::string what;
    if (!start_pointwise_chunk(*stream, bytes.data(), bytes.size(), records.data(), error_at, what)) {
        error = chunk_error(run, index, offset + error_at, what);
        return false;
    }
    uint32_t decoded = 1;
    uint32_t in_slice = 1;
    while (true) {
        uint32_t take = std::min(count - decoded, slice - in_slice);
        if (take > 0 &&
            !next_pointwise_records(*stream, take, records.data() + size_t(in_slice) * run.record_length,
                                    error_at, what)) {
            error = chunk_error(run, index, offset + error_at, what);
            return false;
        }
        uint32_t before = decoded - in_slice;   // points of the chunk before this slice
        in_slice += take;
        decoded += take;
        if (before < deliver)
            deliver_records(run, records.data(), std::min(in_slice, deliver - before));
        if (decoded == count)
            break;
        in_slice = 0;
    }
    used = pointwise_bytes_used(*stream);
    return true;
}

// A layered chunk is decoded whole, so its records are allocated before it is decoded: its
// point count must be one its bytes can plausibly hold.
static bool layered_chunk_fits(const LazRun& run, size_t index, const ChunkPlace& place,
                               std::string& error)
{
    if (uint64_t(place.count) * run.record_length <= largest_chunk_records &&
        place.count <= place.size * most_points_a_byte)
        return true;
    error = chunk_error(run, index, place.offset,
                        "a layered chunk of " + std::to_string(place.count) + " points in " +
                            std::to_string(place.size) +
                            " bytes is more than korvan-cloud decodes at once");
    return false;
}

// Prepares the ring's next job: its place and its bytes, read from the file. false (with the
// error) when the chunk is one that cannot be decoded or read.
static bool read_next_job(const LazRun& run, ChunkRing& ring, size_t index,
                          const ChunkPlace& place, std::string& error)
{
    ChunkJob& job = ring.jobs[ring.queued % ring.jobs.size()];
    job = ChunkJob{};
    job.index = index;
    job.place = place;
    if (run.setup->layered && !layered_chunk_fits(run, index, place, error))
        return false;
    job.streamed = uint64_t(place.count) * run.record_length > largest_chunk_records;
    job.bytes.resize(size_t(place.size));
    if (!read_at(*run.file, place.offset, job.bytes.data(), job.bytes.size())) {
        error = chunk_error(run, index, place.offset, "the chunk could not be read");
        return false;
    }
    return true;
}

// The chunks of a table, decoded by the workers a few at a time and handed over in order. When
// the caller reads the same file again next, the workers go on with that read's first chunks in
// the slots this read is done with, and the ring is left in the caller's ReadAhead for it.
static bool decode_tabled_chunks(const LazRun& run, const std::vector<ChunkPlace>& chunks,
                                 std::string& error)
{
    const LazFile& f = *run.file;
    const bool every_field = run.visit != nullptr;
    RingSource source;
    bool known = describe_source(f.file, f.base, chunks, source);
    ReadAhead* ahead = run.callbacks->read_ahead;
    std::unique_ptr<ChunkRing> ring;
    if (known && ahead)
        ring = take_kept_ring(*ahead, source, *run.setup, run.record_length, every_field);
    const bool again = known && ahead && ahead->same_file_next;
    if (!ring) {
        unsigned workers = unsigned(usable_cores());
        if (chunks.size() == 1 && !again)
            workers = 1;
        // Chunks differ in size (COPC nodes do): room for a few a worker keeps both busy while
        // the oldest, largest one is decoded.
        ring = start_chunk_ring(*run.setup, run.record_length, every_field, workers,
                                size_t(workers) * 4, std::move(source));
        ring->first = ring->queued = 0;
    }
    const size_t slots = ring->jobs.size();
    const size_t count = chunks.size();
    const size_t end = ring->first + count;   // numbers past this read's chunks
    size_t ahead_end = again && !ring->threads.empty() ? end + count : end;
    bool ok = true;
    for (size_t next = 0; next < count && ok; ++next) {
        const size_t number = ring->first + next;
        // Keep every slot busy: read the next chunks while the workers decode.
        while (ring->queued < ahead_end && ring->queued < number + slots) {
            size_t index = (ring->queued - ring->first) % count;
            bool own = ring->queued < end;
            if (!read_next_job(run, *ring, index, chunks[index], error)) {
                if (own) {
                    ok = false;
                    break;
                }
                error.clear();   // the next read meets it again, in its turn
                ahead_end = ring->queued;
                break;
            }
            ChunkJob& job = ring->jobs[ring->queued % slots];
            if (!own && job.streamed) {
                job = ChunkJob{};   // not held ahead: it is decoded a piece at a time
                ahead_end = ring->queued;
                break;
            }
            ++ring->queued;
            if (!job.streamed)
                queue_chunk(*ring, job);
        }
        if (!ok)
            break;
        ChunkJob& job = ring->jobs[number % slots];
        if (job.streamed) {
            size_t used = 0;
            ok = stream_chunk(run, next, job.place.offset, job.bytes, job.place.count,
                              job.place.deliver, used, error);
        } else {
            finish_chunk(*ring, job);
            if (!job.ok) {
                error = chunk_error(run, next, job.place.offset + job.error_at, job.error);
                ok = false;
            } else {
                deliver_records(run, job.records.data(), job.place.deliver);
            }
        }
        std::vector<unsigned char>().swap(job.records);
        std::vector<unsigned char>().swap(job.bytes);
        report_chunk_done(run, job.place.offset + job.place.size);
    }
    if (ok && again && ring->queued > end) {
        ring->first = end;
        ahead->ring = std::move(ring);
    }
    return ok;
}

// Chunks without a table (or one chunk of all the points): each found where the last one ended.
// The next layered chunk of a file without a chunk table: its length from its own layer sizes,
// its point count from the count it stores.
static bool next_layered_chunk(const LazRun& run, size_t index, uint64_t offset, uint64_t end,
                               uint64_t left, ChunkJob& job, std::string& error)
{
    const LazSetup& setup = *run.setup;
    uint64_t guess = uint64_t(1) << 16;
    uint64_t length = 0;
    for (;;) {
        uint64_t take = std::min(guess, end - offset);
        job.bytes.resize(size_t(take));
        if (!read_at(*run.file, offset, job.bytes.data(), job.bytes.size())) {
            error = chunk_error(run, index, offset, "the chunk could not be read");
            return false;
        }
        uint64_t error_at = 0;
        std::string why;
        if (layered_chunk_length(job.bytes.data(), job.bytes.size(), setup.items.data(),
                                 int(setup.items.size()), run.record_length, length, error_at,
                                 why) &&
            length >= run.record_length + 4 && length <= take)
            break;
        if (take == end - offset) {
            error = chunk_error(run, index, offset + error_at,
                                why.empty() ? "the chunk's sizes do not add up" : why);
            return false;
        }
        guess *= 4;
    }
    job.bytes.resize(size_t(length));
    job.place.offset = offset;
    job.place.size = length;
    job.place.count = le_u32(job.bytes.data() + run.record_length);
    job.place.deliver = uint32_t(std::min<uint64_t>(job.place.count, left));
    return layered_chunk_fits(run, index, job.place, error);
}

static bool decode_chunks_in_turn(const LazRun& run, uint64_t start, uint64_t end,
                                  uint64_t point_count, uint32_t chunk_size, std::string& error)
{
    const LazFile& f = *run.file;
    const LazSetup& setup = *run.setup;
    uint64_t offset = start, points = 0;
    std::vector<unsigned char> bytes, records;
    for (size_t index = 0; points < point_count; ++index) {
        uint32_t count = uint32_t(std::min<uint64_t>(chunk_size, point_count - points));
        if (offset >= end) {
            error = chunk_error(run, index, offset,
                                "the file ends after " + std::to_string(points) + " of the " +
                                    std::to_string(point_count) + " points the header declares");
            return false;
        }
        size_t used = 0;
        if (setup.layered) {
            ChunkJob job;
            if (!next_layered_chunk(run, index, offset, end, point_count - points, job, error))
                return false;
            decode_job(setup, run.record_length, run.visit != nullptr, job);
            if (!job.ok) {
                error = chunk_error(run, index, offset + job.error_at, job.error);
                return false;
            }
            if (job.place.deliver == 0) {
                error = chunk_error(run, index, offset, "the chunk holds no points");
                return false;
            }
            deliver_records(run, job.records.data(), job.place.deliver);
            used = size_t(job.place.size);
            count = job.place.deliver;
        } else if (uint64_t(count) * run.record_length > largest_chunk_records) {
            // Too many points to hold: everything up to the end of the points, decoded and
            // handed over a slice at a time.
            bytes.resize(size_t(end - offset));
            if (!read_at(f, offset, bytes.data(), bytes.size())) {
                error = chunk_error(run, index, offset, "the chunk could not be read");
                return false;
            }
            if (!stream_chunk(run, index, offset, bytes, count, count, used, error))
                return false;
        } else {
            // A compressed chunk is rarely larger than its points raw: read that much, and more
            // when the decoder runs out before the chunk ends.
            records.resize(size_t(count) * run.record_length);
            uint64_t guess = uint64_t(count) * run.record_length * 2 + 4096;
            for (;;) {
                uint64_t take = std::min(guess, end - offset);
                bytes.resize(size_t(take));
                if (!read_at(f, offset, bytes.data(), bytes.size())) {
                    error = chunk_error(run, index, offset, "the chunk could not be read");
                    return false;
                }
                uint32_t decoded = 0;
                uint64_t error_at = 0;
                std::string why;
                if (decode_pointwise_chunk(bytes.data(), bytes.size(), setup.items.data(),
                                           int(setup.items.size()), count, records.data(),
                                           run.record_length, decoded, used, error_at, why))
                    break;
                if (take == end - offset) {
                    error = chunk_error(run, index, offset + error_at, why);
                    return false;
                }
                guess *= 4;
            }
            deliver_records(run, records.data(), count);
        }
        offset += used;
        points += count;
        report_chunk_done(run, offset);
    }
    return true;
}

static bool run_laz(ByteReader& reader, const std::string& name, const LasHeader& header,
                    const LaszipRecord& laszip, const ImportCallbacks& callbacks,
                    ImportSummary& summary, LazRecordVisitor visit, void* visit_context,
                    std::string& error)
{
    if (!laszip.found) {
        error = at_byte(name, 104) + "the point format byte says the points are compressed by "
                "LASzip, but the file carries no LASzip record (\"laszip encoded\", 22204)";
        return false;
    }
    LazSetup setup;
    if (!parse_laszip_record(laszip, header, name, setup, error))
        return false;
    LasPointLayout layout;
    if (!start_las_points(header, "LAZ", layout, summary, error, name))
        return false;
    summary.storage = describe_setup(setup);
    LazFile f;
    f.file = reader.file;
    f.name = &name;
    int64_t here = tell_file(reader.file);
    if (here < 0 || seek_file(reader.file, 0, SEEK_END) != 0) {
        error = name + ": the file cannot be searched (LAZ needs to seek to its chunk table)";
        return false;
    }
    f.base = here - int64_t(reader.consumed + reader.length);
    f.size = uint64_t(tell_file(reader.file) - f.base);
    uint64_t points_end = f.size;
    if (header.first_evlr > header.point_offset && header.first_evlr < f.size)
        points_end = header.first_evlr;
    LazRun run{&f, &setup, &layout, header.record_length, &callbacks, &summary, 1,
               visit, visit_context};
    bool ok = true;
    if (header.point_count == 0) {
        summary.storage += "; no points";
    } else if (setup.compressor == compressor_pointwise) {
        ok = decode_chunks_in_turn(run, header.point_offset, points_end, header.point_count,
                                   uint32_t(std::min<uint64_t>(header.point_count, 0xFFFFFFFFu)),
                                   error);
    } else {
        unsigned char head[8];
        if (!read_at(f, header.point_offset, head, 8)) {
            error = at_byte(name, header.point_offset) + "the file ends inside the offset of the "
                    "chunk table, where the points start";
            return false;
        }
        const uint64_t chunks_start = uint64_t(header.point_offset) + 8;
        std::vector<ChunkPlace> chunks;
        bool usable = false;
        if (!read_chunk_table(f, header, setup, chunks_start, le_u64(head), chunks, usable, error))
            return false;
        if (usable) {
            run.chunk_count = chunks.size();
            summary.storage += "; " + std::to_string(chunks.size()) +
                               (chunks.size() == 1 ? " chunk" : " chunks");
            ok = decode_tabled_chunks(run, chunks, error);
        } else if (!setup.layered && setup.chunk_size == variable_chunks) {
            error = at_byte(name, header.point_offset) + "the chunk table is missing or lies "
                    "outside the file, and pointwise chunks of variable size cannot be found "
                    "without it";
            return false;
        } else {
            // Layered chunks store their own point counts and sizes; pointwise ones are found
            // where the last one ended.
            uint64_t chunk_count = setup.chunk_size == variable_chunks
                                       ? 0
                                       : (header.point_count + setup.chunk_size - 1) /
                                             setup.chunk_size;
            run.chunk_count = size_t(chunk_count);
            summary.storage += "; no usable chunk table, chunks read one after another";
            ok = decode_chunks_in_turn(run, chunks_start, points_end, header.point_count,
                                       setup.chunk_size, error);
        }
    }
    // The points have been read straight from the file; what comes after them is not needed.
    reader.consumed = points_end;
    reader.position = reader.length = 0;
    return ok;
}

bool read_laz(ByteReader& reader, const std::string& name, const LasHeader& header,
              const LaszipRecord& laszip, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error)
{
    return run_laz(reader, name, header, laszip, callbacks, summary, nullptr, nullptr, error);
}

bool read_laz_records(std::FILE* file, const std::string& name, LazRecordVisitor visit,
                      void* context, std::string& error)
{
    ImportCallbacks callbacks;
    ByteReader reader;
    start_reader(reader, file, callbacks);
    LasHeader header;
    LaszipRecord laszip;
    ImportSummary summary;
    if (!read_las_header(reader, name, header, error) ||
        !read_las_records(reader, name, header, laszip, error))
        return false;
    return run_laz(reader, name, header, laszip, callbacks, summary, visit, context, error);
}

