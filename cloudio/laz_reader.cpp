// cloudio/laz_reader.cpp: the LASzip container: its record (compressor, coder, items, chunk
// size), the chunk table after the points, and the chunks themselves, decoded several at a time
// on worker threads and handed over in file order. Every count and size is checked against the
// file before anything is allocated.
#include "cloudio/laz_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "cloudio/laz_arith.h"
#include "cloudio/laz_chunk.h"
#include "cloudio/laz_layered.h"
#include "cloudio/laz_pointwise.h"
#include "cloudio/little_endian.h"
#include "cloudio/reader_support.h"

// Fields of the LASzip record are parsed into a LazSetup, which run_laz uses with the file's size
// to choose one of two paths. With a usable chunk table, the calling thread reads compressed
// chunks into a ring of jobs, workers decode them, and the calling thread delivers them in order.
// Without one, each chunk is decoded on the calling thread to learn where the next begins. Both
// paths end in deliver_records, which feeds either a record visitor or the point callbacks. Only
// the calling thread touches the FILE, so seeks need no lock.
static const uint16_t compressor_pointwise = 1;
static const uint16_t compressor_pointwise_chunked = 2;
static const uint16_t compressor_layered_chunked = 3;
static const uint32_t variable_chunks = 0xFFFFFFFFu;
// A chunk whose records would take more than this is decoded a piece at a time (pointwise) or
// refused (layered, whose layers must all be decoded at once).
static const uint64_t largest_chunk_records = uint64_t(64) << 20;
// Together with the record length this sets the streaming buffer: 4096 records of 34 bytes take
// 139,264 bytes, whatever the chunk's size.
static const uint32_t streamed_slice = 4096;   // points per piece of a streamed chunk

struct LazSetup {
    uint16_t compressor = 0;
    uint16_t coder = 0;
    int version_major = 0, version_minor = 0, version_revision = 0;
    // Points per chunk. After parsing it is never 0: either a fixed count, or variable_chunks when
    // each chunk's count stands in the table.
    uint32_t chunk_size = 0;
    std::vector<LazItem> items;
    // Derived from the item types rather than from the compressor number, so the two can be
    // checked against each other.
    bool layered = false;
};

// Where the file is and what it holds.
struct LazFile {
    std::FILE* file = nullptr;
    // LAS offsets count from here, so a file that begins part way into the stream still reads
    // correctly.
    int64_t base = 0;          // the file position of offset 0
    uint64_t size = 0;         // bytes from offset 0 to the end of the file
    const std::string* name = nullptr;
};

// Reads exactly n bytes or fails; a short read counts as failure. Offsets are relative to f.base,
// and the file position is left after the bytes read.
static bool read_at(const LazFile& f, uint64_t offset, unsigned char* to, size_t n)
{
    // Testing offset first keeps f.size - offset from wrapping, and comparing n with the
    // difference avoids an overflowing offset + n.
    if (offset > f.size || n > f.size - offset)
        return false;
    if (fseeko(f.file, off_t(f.base + int64_t(offset)), SEEK_SET) != 0)
        return false;
    return std::fread(to, 1, n, f.file) == n;
}

// The index is the LASzip item type number, so the order of the names matters: type 6 gives
// POINT10 and type 10 gives POINT14. Used only for messages and the storage text.
static const char* item_type_name(uint16_t type)
{
    static const char* names[] = {"BYTE",         "SHORT",  "INT",       "LONG",
                                  "FLOAT",        "DOUBLE", "POINT10",   "GPSTIME11",
                                  "RGB12",        "WAVEPACKET13", "POINT14", "RGB14",
                                  "RGBNIR14",     "WAVEPACKET14", "BYTE14"};
    return type < sizeof names / sizeof names[0] ? names[type] : "unknown";
}

// Fills setup from the record's bytes and refuses combinations the decoders cannot take. The later
// code relies on what is settled here: at least one item, item sizes that add up to the record
// length, and a nonzero chunk size.
static bool parse_laszip_record(const LaszipRecord& record, const LasHeader& header,
                                const std::string& name, LazSetup& setup, std::string& error)
{
    const std::vector<unsigned char>& p = record.payload;
    const uint64_t at = record.at;
    // This must precede the fixed-offset reads below, the last of which takes bytes 32 and 33.
    if (p.size() < 34) {
        error = at_byte(name, at) + "the LASzip record is " + std::to_string(p.size()) +
                " bytes long, too short for its fixed fields (34 bytes)";
        return false;
    }
    setup.compressor = le_u16(p.data());
    setup.coder = le_u16(p.data() + 2);
    setup.version_major = p[4];
    setup.version_minor = p[5];
    setup.version_revision = le_u16(p.data() + 6);
    setup.chunk_size = le_u32(p.data() + 12);
    uint16_t item_count = le_u16(p.data() + 32);
    if (setup.compressor < compressor_pointwise || setup.compressor > compressor_layered_chunked) {
        error = at_byte(name, at) + "the LASzip compressor " + std::to_string(setup.compressor) +
                " is not one korvan-cloud reads (1 pointwise, 2 pointwise chunked, 3 layered "
                "chunked)";
        return false;
    }
    if (setup.coder != 0) {
        error = at_byte(name, at + 2) + "the LASzip coder " + std::to_string(setup.coder) +
                " is not the arithmetic coder (0)";
        return false;
    }
    // Each item is three 16-bit numbers, so three items need 34 + 3 * 6 = 52 bytes. Extra bytes
    // after the items are tolerated.
    if (34 + size_t(item_count) * 6 > p.size()) {
        error = at_byte(name, at + 32) + "the LASzip record lists " + std::to_string(item_count) +
                " items, more than its " + std::to_string(p.size()) + " bytes hold";
        return false;
    }
    if (item_count == 0) {
        error = at_byte(name, at + 32) + "the LASzip record lists no items";
        return false;
    }
    size_t total = 0;
    for (uint16_t i = 0; i < item_count; ++i) {
        const unsigned char* q = p.data() + 34 + 6 * i;
        LazItem item{le_u16(q), le_u16(q + 2), le_u16(q + 4)};
        setup.items.push_back(item);
        total += item.size;
        if (item.type >= laz_point14)
            setup.layered = true;
    }
    // Decoded records are laid out header.record_length bytes apart, so the items must fill that
    // length exactly. For example, items of 20 and 8 bytes go only with 28-byte records.
    if (total != header.record_length) {
        error = at_byte(name, at + 34) + "the LASzip items add up to " + std::to_string(total) +
                " bytes a point, but the header's point records are " +
                std::to_string(header.record_length) + " bytes long";
        return false;
    }
    // Fails in both directions: layered items under compressor 1 or 2, and pointwise items under
    // compressor 3. Reading items[0] for the message is valid because an empty list was refused
    // above.
    if (setup.layered != (setup.compressor == compressor_layered_chunked)) {
        error = at_byte(name, at) + "the LASzip compressor " + std::to_string(setup.compressor) +
                " does not go with the items (" + item_type_name(setup.items[0].type) + ", ...)";
        return false;
    }
    if (!setup.layered) {
        std::string why;
        if (!pointwise_items_supported(setup.items.data(), int(setup.items.size()), why)) {
            error = at_byte(name, at + 34) + "LASzip: " + why;
            return false;
        }
    }
    if (setup.chunk_size == 0)
        setup.chunk_size = variable_chunks;   // as LASzip reads a 0 there
    return true;
}

// Builds the summary's storage text, for example "LASzip 3.4r3, layered chunks of 50000 points;
// items POINT14 v3". run_laz appends what it learns about the chunks later.
static std::string describe_setup(const LazSetup& setup)
{
    std::string text = "LASzip " + std::to_string(setup.version_major) + "." +
                       std::to_string(setup.version_minor) + "r" +
                       std::to_string(setup.version_revision) + ", ";
    if (setup.compressor == compressor_pointwise)
        text += "pointwise, not chunked";
    else
        text += std::string(setup.layered ? "layered" : "pointwise") + " chunks of " +
                (setup.chunk_size == variable_chunks ? std::string("variable size")
                                                     : std::to_string(setup.chunk_size) + " points");
    text += "; items";
    for (size_t i = 0; i < setup.items.size(); ++i)
        text += std::string(i ? ", " : " ") + item_type_name(setup.items[i].type) + " v" +
                std::to_string(setup.items[i].version);
    return text;
}

// One chunk: where its bytes are, how many points it holds and how many of them to hand over.
struct ChunkPlace {
    // Counted from the LazFile's offset 0, like every offset passed to read_at, not from the start
    // of the points.
    uint64_t offset = 0;
    uint64_t size = 0;
    // Points to decode. It can exceed deliver when the table holds more points than the header
    // declares; the surplus is decoded but not handed over.
    uint32_t count = 0;
    uint32_t deliver = 0;
};

// The chunk table, or why there is none to use. false with an error when the file is corrupt;
// true with usable = false when the table is missing and the chunks must be found one by one.
static bool read_chunk_table(const LazFile& f, const LasHeader& header, const LazSetup& setup,
                             uint64_t chunks_start, uint64_t table_offset,
                             std::vector<ChunkPlace>& chunks, bool& usable, std::string& error)
{
    const std::string& name = *f.name;
    // Set to true only at the very end, so each early "return true" below means there is no table
    // to use, while "return false" always comes with an error.
    usable = false;
    // A writer that could not seek back leaves -1 and puts the table's offset in the last 8
    // bytes; one that was interrupted leaves the offset pointing at itself.
    int64_t position = int64_t(table_offset);
    if (position == -1) {
        unsigned char tail[8];
        if (f.size < chunks_start + 8 || !read_at(f, f.size - 8, tail, 8))
            return true;
        position = int64_t(le_u64(tail));
    }
    // An offset that points at itself equals chunks_start - 8, so it falls out here as a missing
    // table, as do other negative values. The last test leaves room for the 8-byte version and
    // count.
    if (position < int64_t(chunks_start) || uint64_t(position) > f.size ||
        f.size - uint64_t(position) < 8)
        return true;
    const uint64_t at = uint64_t(position);
    unsigned char head[8];
    if (!read_at(f, at, head, 8))
        return true;
    uint32_t version = le_u32(head);
    uint32_t count = le_u32(head + 4);
    if (version != 0) {
        error = at_byte(name, at) + "the chunk table has version " + std::to_string(version) +
                " (korvan-cloud reads 0)";
        return false;
    }
    // Every chunk holds at least its first point raw and four more bytes.
    const uint64_t room = at - chunks_start;
    // Bounds the count before chunks is sized from it. With 28-byte records a chunk needs at least
    // 32 bytes, so 3200 bytes before the table allow at most 100 chunks.
    const uint64_t most_chunks = room / (uint64_t(header.record_length) + 4);
    if (count > most_chunks) {
        error = at_byte(name, at + 4) + "the chunk table lists " + std::to_string(count) +
                " chunks, more than the " + std::to_string(room) + " bytes before it can hold";
        return false;
    }
    if (count == 0) {
        error = at_byte(name, at + 4) + "the chunk table lists no chunks, but the header "
                "declares " + std::to_string(header.point_count) + " points";
        return false;
    }
    // Two 32-bit numbers a chunk, arithmetic coded: never more than 12 bytes a chunk.
    uint64_t coded = std::min<uint64_t>(f.size - at - 8, uint64_t(count) * 12 + 16);
    // The size is capped by both the file's remaining bytes and the chunk count: 100 chunks read
    // at most 1216 bytes. Bytes following the table may be included, which the decoder does not
    // need.
    std::vector<unsigned char> bytes(coded);
    if (!read_at(f, at + 8, bytes.data(), bytes.size())) {
        error = at_byte(name, at + 8) + "the chunk table could not be read";
        return false;
    }
    const bool variable = setup.chunk_size == variable_chunks;
    ArithDecoder d;
    arith_start(d, bytes.data(), bytes.size());
    IntegerDecompressor ic;
    // Two contexts of 32-bit values: context 0 for point counts, context 1 for byte sizes. Each
    // value is coded as a correction to the previous one of its kind, which is why last_count and
    // last_size carry over between chunks.
    init_integer_decompressor(ic, 32, 2);
    chunks.resize(count);
    uint32_t last_count = 0, last_size = 0;
    uint64_t offset = chunks_start, points = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ChunkPlace& c = chunks[i];
        // Counts are present only for variable chunks and come before the size. Decoding one that
        // is not there, or swapping the two, would put the arithmetic decoder out of step for the
        // rest of the table.
        if (variable)
            last_count = uint32_t(decompress_integer(d, ic, int32_t(last_count), 0));
        last_size = uint32_t(decompress_integer(d, ic, int32_t(last_size), 1));
        // Checked before the values are used, since numbers decoded past the end of the bytes mean
        // nothing.
        if (d.overrun) {
            error = at_byte(name, at + 8 + bytes.size()) + "the chunk table ends inside chunk " +
                    std::to_string(i + 1) + " of " + std::to_string(count);
            return false;
        }
        c.offset = offset;
        c.size = last_size;
        // Stays at 0 once the declared points are covered, instead of wrapping. With 120,000
        // points in fixed chunks of 50,000, left runs 120,000, 70,000, 20,000 and the counts come
        // out as 50,000, 50,000 and 20,000.
        uint64_t left = header.point_count > points ? header.point_count - points : 0;
        // Fixed-size chunks: the last one holds what is left.
        c.count = variable ? last_count : uint32_t(std::min<uint64_t>(setup.chunk_size, left));
        // Because this check passes before offset advances, offset never exceeds at and the
        // subtraction cannot wrap. Chunks are taken to lie back to back from chunks_start.
        if (c.size > at - offset) {
            error = at_byte(name, at) + "chunk " + std::to_string(i + 1) + " of " +
                    std::to_string(count) + " (" + std::to_string(c.size) +
                    " bytes from byte " + std::to_string(offset) + ") runs past the chunk table";
            return false;
        }
        offset += c.size;
        c.deliver = uint32_t(std::min<uint64_t>(c.count, left));
        points += c.count;
    }
    // Too few points is an error, while too many is accepted: deliver has already been cut so that
    // the total handed over equals the header's count.
    if (points < header.point_count) {
        error = at_byte(name, at) + "the chunk table's " + std::to_string(count) +
                " chunks hold " + std::to_string(points) + " points, fewer than the " +
                std::to_string(header.point_count) + " the header declares";
        return false;
    }
    usable = true;
    return true;
}

// ---- decoding on worker threads ----

struct ChunkJob {
    ChunkPlace place;
    // Zero-based position in the file; chunk_error adds one for its messages.
    size_t index = 0;
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> records;
    uint32_t decoded = 0;
    // Meaningful only once the job has been decoded. On failure, error and error_at say why and
    // where.
    bool ok = false;
    // Relative to the start of the chunk; the calling thread adds place.offset to get a file
    // offset.
    uint64_t error_at = 0;
    std::string error;
    // Guarded by ChunkWorkers::mutex. Until it is true, a queued job's other fields belong to the
    // worker.
    bool done = false;
    bool streamed = false;   // too large to hold: decoded a piece at a time when its turn comes
};

// The mutex guards queue, stop and each job's done flag. setup, record_length and every_field are
// filled in before the threads start and only read afterwards, so they need no lock. Queued
// pointers refer to jobs owned by decode_tabled_chunks.
struct ChunkWorkers {
    const LazSetup* setup = nullptr;
    size_t record_length = 0;
    bool every_field = false;
    std::mutex mutex;
    std::condition_variable work, finished;
    std::deque<ChunkJob*> queue;
    bool stop = false;
    std::vector<std::thread> threads;
};

// Decodes one whole chunk from job.bytes into job.records, touching nothing shared but the
// read-only setup. It runs on a worker, or on the calling thread when there are no workers.
static void decode_job(const LazSetup& setup, size_t record_length, bool every_field,
                       ChunkJob& job)
{
    // At most 64 MiB, because larger chunks are streamed or refused before they get here.
    job.records.resize(size_t(job.place.count) * record_length);
    const LazItem* items = setup.items.data();
    int item_count = int(setup.items.size());
    if (setup.layered) {
        // Layers that points do not use are skipped when points are built. A visitor gets whole
        // records, so every_field passes 0 and nothing is left out.
        job.ok = decode_layered_chunk_skipping(
            job.bytes.data(), job.bytes.size(), items, item_count, job.place.count,
            job.records.data(), record_length,
            every_field ? 0u : layered_fields_unused_for_points, job.decoded,
            job.error_at, job.error);
        // The chunk may hold fewer points than the table says as long as those to be handed over
        // are there: with count 50,000 and deliver 20,000, decoding 20,000 is enough.
        if (job.ok && job.decoded < job.place.deliver) {
            job.ok = false;
            job.error_at = 0;
            job.error = "the chunk holds " + std::to_string(job.decoded) + " points, fewer than "
                        "the chunk table's " + std::to_string(job.place.count);
        }
    } else {
        size_t used = 0;
        job.ok = decode_pointwise_chunk(job.bytes.data(), job.bytes.size(), items, item_count,
                                        job.place.count, job.records.data(), record_length,
                                        job.decoded, used, job.error_at, job.error);
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do. A decoded
    // chunk waiting its turn then holds only its records.
    std::vector<unsigned char>().swap(job.bytes);
}

// Takes jobs until told to stop. The lock is held only to take a job and to mark it done, so
// chunks decode in parallel.
static void worker_loop(ChunkWorkers* w)
{
    for (;;) {
        ChunkJob* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(w->mutex);
            w->work.wait(lock, [w] { return w->stop || !w->queue.empty(); });
            // Tested before the queue, so a stop takes effect even if work remains.
            if (w->stop)
                return;
            job = w->queue.front();
            w->queue.pop_front();
        }
        decode_job(*w->setup, w->record_length, w->every_field, *job);
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            // Set under the mutex after decoding is complete, so a thread that sees done under the
            // same mutex also sees the records, ok and error.
            job->done = true;
        }
        w->finished.notify_all();
    }
}

// Drops jobs not yet taken and waits for those being decoded. It must finish before the job slots
// are destroyed, as a running worker still writes to one, and a std::thread must be joined before
// its destructor runs.
static void stop_workers(ChunkWorkers& w)
{
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.stop = true;
        w.queue.clear();
    }
    w.work.notify_all();
    for (std::thread& t : w.threads)
        t.join();
    w.threads.clear();
}

// What every way of decoding shares: the file, the layout and where the points go.
struct LazRun {
    const LazFile* file;
    const LazSetup* setup;
    const LasPointLayout* layout;
    size_t record_length;
    const ImportCallbacks* callbacks;
    ImportSummary* summary;
    // Used for "chunk 3 of 12" in messages; starts at 1 and is replaced when the chunks have been
    // counted.
    size_t chunk_count;
    LazRecordVisitor visit;    // when set, records go here whole instead of becoming points
    void* visit_context;
};

static std::string chunk_error(const LazRun& run, size_t index, uint64_t offset,
                               const std::string& what)
{
    return at_byte(*run.file->name, offset) + "chunk " + std::to_string(index + 1) + " of " +
           std::to_string(run.chunk_count) + ": " + what;
}

// Called only on the thread that runs the import, in file order, so neither the visitor nor the
// callbacks see concurrent calls from here.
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

// end is an offset in the file, not a number of points.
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
    // The unique_ptr closes the stream on every return, including the error ones.
    std::unique_ptr<PointwiseStream, void (*)(PointwiseStream*)> stream(
        open_pointwise_stream(setup.items.data(), int(setup.items.size()), run.record_length),
        close_pointwise_stream);
    uint32_t slice = std::min(count, streamed_slice);
    std::vector<unsigned char> records(size_t(slice) * run.record_length);
    uint64_t error_at = 0;
    std::string what;
    // Starting the chunk puts its first record into the buffer, so decoded and in_slice both begin
    // at 1.
    if (!start_pointwise_chunk(*stream, bytes.data(), bytes.size(), records.data(), error_at, what)) {
        error = chunk_error(run, index, offset + error_at, what);
        return false;
    }
    uint32_t decoded = 1;
    uint32_t in_slice = 1;
    while (true) {
        // Only the first slice has a record in place already. For 10,000 points the calls ask for
        // 4095, 4096 and 1808 records; for a single point take is 0 and no call is made.
        uint32_t take = std::min(count - decoded, slice - in_slice);
        if (take > 0 &&
            !next_pointwise_records(*stream, take, records.data() + size_t(in_slice) * run.record_length,
                                    error_at, what)) {
            error = chunk_error(run, index, offset + error_at, what);
            return false;
        }
        // With 10,000 points and deliver 9000, before is 0, 4096 and 8192, so the last slice hands
        // over min(1808, 808) = 808 records. Decoding goes on even after deliver is reached,
        // because used must cover the whole chunk.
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

// The chunks of a table, decoded by the workers a few at a time and handed over in order.
static bool decode_tabled_chunks(const LazRun& run, const std::vector<ChunkPlace>& chunks,
                                 std::string& error)
{
    const LazFile& f = *run.file;
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1. With one
    // worker no threads are started and each chunk is decoded when its turn comes.
    unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    if (chunks.size() == 1)
        workers = 1;
    // Two slots per worker let one chunk wait while another is decoded, and limit how many chunks
    // are in memory at a time.
    const size_t slots = size_t(workers) * 2;
    // Never resized after this, since the queue and the workers hold pointers to its elements.
    std::vector<ChunkJob> jobs(slots);
    ChunkWorkers w;
    w.setup = run.setup;
    w.record_length = run.record_length;
    w.every_field = run.visit != nullptr;
    bool threaded = workers > 1;
    if (threaded)
        for (unsigned i = 0; i < workers; ++i)
            w.threads.emplace_back(worker_loop, &w);
    size_t next_read = 0;
    bool ok = true;
    for (size_t next = 0; next < chunks.size() && ok; ++next) {
        // Keep every slot busy: read the next chunks while the workers decode.
        while (next_read < chunks.size() && next_read < next + slots) {
            // A slot is free to reuse here. With 8 slots, chunk 8 goes into slot 0 only when next
            // is at least 1, after chunk 0 has been finished and delivered.
            ChunkJob& job = jobs[next_read % slots];
            // Clears done in particular; a leftover true would let the wait below pass before the
            // new chunk is decoded.
            job = ChunkJob{};
            job.index = next_read;
            job.place = chunks[next_read];
            uint64_t records = uint64_t(job.place.count) * run.record_length;
            if (records > largest_chunk_records) {
                if (run.setup->layered) {
                    error = chunk_error(run, next_read, job.place.offset,
                                        "a layered chunk of " + std::to_string(job.place.count) +
                                            " points is more than korvan-cloud decodes at once");
                    ok = false;
                    break;
                }
                job.streamed = true;
            }
            job.bytes.resize(size_t(job.place.size));
            if (!read_at(f, job.place.offset, job.bytes.data(), job.bytes.size())) {
                error = chunk_error(run, next_read, job.place.offset,
                                    "the chunk could not be read");
                ok = false;
                break;
            }
            ++next_read;
            // Streamed chunks never enter the queue. Their bytes wait in the slot and are decoded
            // on this thread in turn, since their records would be too large to hold.
            if (job.streamed)
                continue;
            if (threaded) {
                {
                    std::lock_guard<std::mutex> lock(w.mutex);
                    w.queue.push_back(&job);
                }
                w.work.notify_one();
            }
        }
        if (!ok)
            break;
        ChunkJob& job = jobs[next % slots];
        if (job.streamed) {
            size_t used = 0;
            ok = stream_chunk(run, next, job.place.offset, job.bytes, job.place.count,
                              job.place.deliver, used, error);
        } else {
            if (threaded) {
                std::unique_lock<std::mutex> lock(w.mutex);
                // The predicate covers a job that finished before the wait began and wake-ups
                // meant for other chunks.
                w.finished.wait(lock, [&job] { return job.done; });
            } else {
                decode_job(*run.setup, run.record_length, run.visit != nullptr, job);
            }
            if (!job.ok) {
                error = chunk_error(run, next, job.place.offset + job.error_at, job.error);
                ok = false;
            } else {
                deliver_records(run, job.records.data(), job.place.deliver);
            }
        }
        // Frees the memory now instead of when the slot is next filled, which near the end of the
        // file may never happen.
        std::vector<unsigned char>().swap(job.records);
        std::vector<unsigned char>().swap(job.bytes);
        report_chunk_done(run, job.place.offset + job.place.size);
    }
    // Reached after errors as well as success: the loops above break rather than return so that
    // the threads are always joined.
    if (threaded)
        stop_workers(w);
    return ok;
}

// Chunks without a table (or one chunk of all the points): each found where the last one ended.
static bool decode_chunks_in_turn(const LazRun& run, uint64_t start, uint64_t end,
                                  uint64_t point_count, uint32_t chunk_size, std::string& error)
{
    const LazFile& f = *run.file;
    const LazSetup& setup = *run.setup;
    uint64_t offset = start, points = 0;
    std::vector<unsigned char> bytes, records;
    for (size_t index = 0; points < point_count; ++index) {
        // The last chunk takes the remainder. For compressor 1 the caller passes the point count
        // itself as the chunk size.
        uint32_t count = uint32_t(std::min<uint64_t>(chunk_size, point_count - points));
        if (offset >= end) {
            error = chunk_error(run, index, offset,
                                "the file ends after " + std::to_string(points) + " of the " +
                                    std::to_string(point_count) + " points the header declares");
            return false;
        }
        size_t used = 0;
        if (uint64_t(count) * run.record_length > largest_chunk_records) {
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
            // For 50,000 points of 28 bytes the first try reads 2,804,096 bytes, or up to the end
            // if that is nearer.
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
                // Running out of bytes and corrupt data both show up as a failed decode. Only when
                // everything up to end has been tried is the failure reported.
                if (take == end - offset) {
                    error = chunk_error(run, index, offset + error_at, why);
                    return false;
                }
                // The next pass rereads from the same offset and decodes the chunk from its first
                // point. Nothing was delivered yet, so no point is handed over twice.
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

// Common to both public entry points; visit is null when points are wanted. Checks the record,
// sets up the layout, measures the file and then picks the decoding path.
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
    int64_t here = int64_t(ftello(reader.file));
    if (here < 0 || fseeko(reader.file, 0, SEEK_END) != 0) {
        error = name + ": the file cannot be searched (LAZ needs to seek to its chunk table)";
        return false;
    }
    // The file position is ahead of what has been parsed because the reader buffers. Taking off
    // everything it has read so far gives the position where offset 0 lies.
    f.base = here - int64_t(reader.consumed + reader.length);
    f.size = uint64_t(int64_t(ftello(reader.file)) - f.base);
    uint64_t points_end = f.size;
    // Points stop at first_evlr only if it lies after the points start and inside the file;
    // otherwise everything to the end is open to them.
    if (header.first_evlr > header.point_offset && header.first_evlr < f.size)
        points_end = header.first_evlr;
    LazRun run{&f, &setup, &layout, header.record_length, &callbacks, &summary, 1,
               visit, visit_context};
    bool ok = true;
    if (header.point_count == 0) {
        summary.storage += "; no points";
    } else if (setup.compressor == compressor_pointwise) {
        // One unbroken run of points with no table offset before it, so decoding starts at
        // point_offset itself and not 8 bytes later.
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
            // Bytes outside the table's chunks are never read here, so points_end is not needed on
            // this path.
            ok = decode_tabled_chunks(run, chunks, error);
        } else if (setup.layered || setup.chunk_size == variable_chunks) {
            error = at_byte(name, header.point_offset) + "the chunk table is missing or lies "
                    "outside the file, and " + (setup.layered ? "layered" : "variable-sized") +
                    " chunks cannot be found without it";
            return false;
        } else {
            // Rounds up: 120,001 points in chunks of 50,000 make 3 chunks. chunk_size is nonzero
            // after parsing, so the division is valid.
            uint64_t chunk_count = (header.point_count + setup.chunk_size - 1) / setup.chunk_size;
            run.chunk_count = size_t(chunk_count);
            summary.storage += "; no usable chunk table, " + std::to_string(chunk_count) +
                               " chunks read one after another";
            ok = decode_chunks_in_turn(run, chunks_start, points_end, header.point_count,
                                       setup.chunk_size, error);
        }
    }
    // The points have been read straight from the file; what comes after them is not needed.
    reader.consumed = points_end;
    // Empties the buffer, whose bytes no longer match the file position after the direct seeks.
    reader.position = reader.length = 0;
    return ok;
}

bool read_laz(ByteReader& reader, const std::string& name, const LasHeader& header,
              const LaszipRecord& laszip, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error)
{
    return run_laz(reader, name, header, laszip, callbacks, summary, nullptr, nullptr, error);
}

// Opens its own reader on file and parses the header and records first, as run_laz needs both.
// Each visit receives one full record of header.record_length bytes; the pointer refers to a
// buffer that is reused or freed afterwards, so a visitor must copy what it keeps.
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
