// cloudio/laz/laz_workers.h: LAZ chunks decoded on worker threads, a ring of a few chunks a worker.
// A ring may outlive its read, kept in the caller's ReadAhead: it then goes on decoding the first
// chunks of the next read of the same file (a converter's next pass) while this one's last chunks
// are handed over.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cloudio/laz/laz_container.h"
#include "system/file_system.h"
#include "system/threads/tool_threads.h"

struct ChunkJob {
    ChunkPlace place;
    size_t index = 0;
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> records;
    uint32_t decoded = 0;
    bool ok = false;
    uint64_t error_at = 0;
    std::string error;
    bool done = false;
    bool streamed = false;   // too large to hold: decoded a piece at a time when its turn comes
};

// Decodes job.bytes into job.records: every field, or only those points are made of.
void decode_job(const LazSetup& setup, size_t record_length, bool every_field, ChunkJob& job);

// Which file and chunks a ring decodes, to tell whether the next read is of the same ones.
struct RingSource {
    FileStamp file;
    int64_t base = 0;
    std::vector<ChunkPlace> chunks;
};

struct ChunkRing {
    LazSetup setup;          // a copy: the workers can outlive the read that started them
    size_t record_length = 0;
    bool every_field = false;
    RingSource source;
    std::vector<ChunkJob> jobs;   // chunk number n (counted over the reads) sits in jobs[n % size]
    size_t first = 0;             // the number of this read's first chunk
    size_t queued = 0;            // the number of the next chunk to read and queue
    OwnedLock lock{new_tool_lock()};
    OwnedSignal work{new_tool_signal()}, finished{new_tool_signal()};
    std::deque<ChunkJob*> queue;
    bool stop = false;
    std::vector<ToolThread*> threads;
    ~ChunkRing();                 // stops the workers once their current chunks are done
};

// A ring of `slots` jobs; more than one worker starts threads, one decodes on the caller's thread.
std::unique_ptr<ChunkRing> start_chunk_ring(const LazSetup& setup, size_t record_length,
                                            bool every_field, unsigned workers, size_t slots,
                                            RingSource source);
// Hands the job, its bytes read, to the workers (nothing to do without threads).
void queue_chunk(ChunkRing& ring, ChunkJob& job);
// Waits for a queued job, or decodes it here when the ring has no threads.
void finish_chunk(ChunkRing& ring, ChunkJob& job);

// What a read's file and chunk table are; false when the file cannot be looked at.
bool describe_source(std::FILE* file, int64_t base, const std::vector<ChunkPlace>& chunks,
                     RingSource& source);

// What one read leaves for the next read of the same file, owned by the caller that reads it more
// than once (a converter, one for each input) and handed to each read through ImportCallbacks.
// Destroying it, or dropping its ring, stops the workers.
struct ReadAhead {
    bool same_file_next = false;   // set by the caller: the next read handed this one is of the
                                   // same file, so this read's workers may start on it
    std::unique_ptr<ChunkRing> ring;
};

// The ring the last read left in ahead when it decodes the same file, chunks and fields; any
// other ring left there is stopped and dropped.
std::unique_ptr<ChunkRing> take_kept_ring(ReadAhead& ahead, const RingSource& source,
                                          const LazSetup& setup, size_t record_length,
                                          bool every_field);
