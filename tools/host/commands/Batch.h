// Batch: the same job for many files on several threads. Each job writes to
// its own streams; the results are printed in the order of the files, each
// as soon as it and every file before it are done, so the log reads the same
// whatever the number of threads.
#pragma once

#include <functional>
#include <ostream>
#include <string>

// Runs job(i, out, err) for i = 0 to count - 1 on up to `threads` threads and
// answers the largest exit code of the jobs (0 when every one succeeded). An
// exception out of a job counts as exit code 1 with its text on err.
int RunBatch(size_t count, unsigned threads,
             const std::function<int(size_t index, std::ostream& out, std::ostream& err)>& job,
             std::ostream& out, std::ostream& err);

// The machine's cores, at least 1.
unsigned DefaultThreadCount();
