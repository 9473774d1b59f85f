// app/frame/frame_thread.h: one thread beside the loop's that draws the next frame while the loop puts
// the last one on screen; one implementation per system.
#pragma once

using FrameJob = void (*)(void* context);

// Hands job to the frame thread (started on first use) and returns at once; where the system
// gives no thread, runs the job on the caller before returning. One job at a time: call
// wait_frame_job before handing over the next.
void start_frame_job(FrameJob job, void* context);

// Returns once the job handed over last has finished; at once when none is running.
void wait_frame_job();
