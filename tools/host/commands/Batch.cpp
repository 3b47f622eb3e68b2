/*
 * Workers take job indices from a shared atomic counter and write into one result slot per job,
 * while the calling thread walks the slots in index order, waits for each to be marked done and
 * prints it. One mutex and condition variable carry the hand-over from worker to caller.
 */
#include "tools/host/commands/Batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

struct JobResult {
    std::ostringstream out;
    std::ostringstream err;
    int code = 0;
    bool done = false;
};

}   // namespace

unsigned DefaultThreadCount() { return std::max(1u, std::thread::hardware_concurrency()); }

int RunBatch(size_t count, unsigned threads,
             const std::function<int(size_t, std::ostream&, std::ostream&)>& job, std::ostream& out,
             std::ostream& err) {
    std::vector<JobResult> results(count);
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<size_t> next{0};

    auto work = [&] {
        // Each fetch hands an index to one worker only; a worker ends at the first index past the
        // last job.
        for (size_t i = next++; i < count; i = next++) {
            JobResult& r = results[i];
            // Stays 1 when the job throws, since the assignment below is then never reached.
            int code = 1;
            try {
                code = job(i, r.out, r.err);
            } catch (const std::exception& e) {
                r.err << "fxhost: " << e.what() << "\n";
            }
            std::lock_guard<std::mutex> hold(lock);
            r.code = code;
            r.done = true;
            finished.notify_all();
        }
    };
    // Zero threads count as one, and 8 threads for 3 jobs start 3. With no jobs none start and the
    // answer is 0.
    const unsigned workers = static_cast<unsigned>(std::min<size_t>(std::max(1u, threads), count));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < workers; ++t)
        pool.emplace_back(work);

    int worst = 0;
    for (size_t i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> hold(lock);
        finished.wait(hold, [&] { return results[i].done; });
        // Printing needs no lock: the worker set done after its last write to this slot, and slow
        // output must not hold up the others.
        hold.unlock();
        out << results[i].out.str() << std::flush;
        err << results[i].err.str() << std::flush;
        worst = std::max(worst, results[i].code);
    }
    for (std::thread& t : pool)
        t.join();
    return worst;
}
