// cloudio/laz/laz_workers.cpp: the worker threads that decode LAZ chunks, their ring of jobs, and the
// ring a read leaves decoding ahead for the next read of the same file.
#include "cloudio/laz/laz_workers.h"

#include "cloudio/laz/layered/laz_layered.h"
#include "cloudio/laz/pointwise/laz_pointwise.h"

// Reads the shared setup and writes only to its own job, so a worker can run it without the ring's
// lock. Without threads, finish_chunk runs it on the caller's thread.
void decode_job(const LazSetup& setup, size_t record_length, bool every_field, ChunkJob& job)
{
    // Widened before multiplying so the product is not cut to 32 bits: 50000 points of 34 bytes
    // need 1700000 bytes.
    job.records.resize(size_t(job.place.count) * record_length);
    const LazItem* items = setup.items.data();
    int item_count = int(setup.items.size());
    if (setup.layered) {
        job.ok = decode_layered_chunk_skipping(
            job.bytes.data(), job.bytes.size(), items, item_count, job.place.count,
            job.records.data(), record_length,
            every_field ? 0u : layered_fields_unused_for_points, job.decoded,
            job.error_at, job.error);
        // Compared with deliver, not count: if the table gives 50000 points and 20000 are to be
        // handed over, 30000 decoded are enough and 19999 fail.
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
    // Swapping with an empty vector gives the memory back at once; clear() would keep the capacity
    // while the job waits for its turn.
    std::vector<unsigned char>().swap(job.bytes);
}

static void worker_loop(void* context)
{
    ChunkRing* ring = static_cast<ChunkRing*>(context);
    for (;;) {
        ChunkJob* job = nullptr;
        {
            LockHeld held(*ring->lock);
            // Checked again after each wake-up, since another worker may have taken the job first.
            while (!ring->stop && ring->queue.empty())
                wait_for_signal(*ring->work, *ring->lock);
            if (ring->stop)
                return;
            job = ring->queue.front();
            ring->queue.pop_front();
        }
        // Decoded outside the lock, so other workers can take jobs and the caller can queue more
        // meanwhile.
        decode_job(ring->setup, ring->record_length, ring->every_field, *job);
        {
            LockHeld held(*ring->lock);
            // Set under the lock that finish_chunk holds when it tests done, so the caller sees
            // the finished records and error along with the flag.
            job->done = true;
        }
        raise_signal(*ring->finished);
    }
}

// The workers hold a raw pointer to this ring, so all are joined before its members go. Queued
// jobs are dropped, but a chunk being decoded is finished first, so destruction can block that
// long.
ChunkRing::~ChunkRing()
{
    {
        LockHeld held(*lock);
        stop = true;
        queue.clear();
    }
    raise_signal(*work);
    for (ToolThread* t : threads)
        join_tool_thread(t);
}

std::unique_ptr<ChunkRing> start_chunk_ring(const LazSetup& setup, size_t record_length,
                                            bool every_field, unsigned workers, size_t slots,
                                            RingSource source)
{
    std::unique_ptr<ChunkRing> ring(new ChunkRing);
    ring->setup = setup;
    ring->record_length = record_length;
    ring->every_field = every_field;
    ring->source = std::move(source);
    // Sized before any thread starts; the queue keeps pointers into this vector, so resizing it
    // later would leave them dangling.
    ring->jobs.resize(slots);
    // A worker the system refuses leaves the others to it, or the caller when none started.
    if (workers > 1)
        for (unsigned i = 0; i < workers; ++i)
            if (ToolThread* thread = start_tool_thread(worker_loop, ring.get()))
                ring->threads.push_back(thread);
    return ring;
}

void queue_chunk(ChunkRing& ring, ChunkJob& job)
{
    if (ring.threads.empty())
        return;
    {
        LockHeld held(*ring.lock);
        ring.queue.push_back(&job);
    }
    raise_signal(*ring.work);
}

void finish_chunk(ChunkRing& ring, ChunkJob& job)
{
    if (ring.threads.empty()) {
        decode_job(ring.setup, ring.record_length, ring.every_field, job);
        return;
    }
    LockHeld held(*ring.lock);
    // Waits for this job's own flag, because chunks can finish out of order: the fifth may be done
    // while the fourth is still being decoded.
    while (!job.done)
        wait_for_signal(*ring.finished, *ring.lock);
}

bool describe_source(std::FILE* file, int64_t base, const std::vector<ChunkPlace>& chunks,
                     RingSource& source)
{
    if (!stamp_of_open_file(file, source.file))
        return false;
    source.base = base;
    source.chunks = chunks;
    return true;
}

static bool same_source(const RingSource& a, const RingSource& b)
{
    // Comparing the sizes first keeps the loop below within both vectors.
    if (a.file != b.file || a.base != b.base || a.chunks.size() != b.chunks.size())
        return false;
    for (size_t i = 0; i < a.chunks.size(); ++i) {
        const ChunkPlace &x = a.chunks[i], &y = b.chunks[i];
        if (x.offset != y.offset || x.size != y.size || x.count != y.count ||
            x.deliver != y.deliver)
            return false;
    }
    return true;
}

static bool same_setup(const LazSetup& a, const LazSetup& b)
{
    if (a.compressor != b.compressor || a.coder != b.coder || a.chunk_size != b.chunk_size ||
        a.layered != b.layered || a.items.size() != b.items.size())
        return false;
    for (size_t i = 0; i < a.items.size(); ++i)
        if (a.items[i].type != b.items[i].type || a.items[i].size != b.items[i].size ||
            a.items[i].version != b.items[i].version)
            return false;
    return true;
}

std::unique_ptr<ChunkRing> take_kept_ring(ReadAhead& ahead, const RingSource& source,
                                          const LazSetup& setup, size_t record_length,
                                          bool every_field)
{
    // Moved out first, so ahead is left empty either way. On a mismatch the local pointer destroys
    // the ring on return, which joins its workers.
    std::unique_ptr<ChunkRing> ring = std::move(ahead.ring);
    if (ring && same_source(ring->source, source) && same_setup(ring->setup, setup) &&
        ring->record_length == record_length && ring->every_field == every_field)
        return ring;
    return nullptr;
}
