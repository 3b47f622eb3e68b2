// ForcedState: the processor state the bench leaves behind before it times,
// so that a figure does not depend on what the process happened to do first.
// A host has loaded system libraries, read files and started threads besides
// its audio thread before its first block,
// and a host or another plug-in may run AVX code and leave the upper halves
// of the wide registers dirty; a module that copes badly with either runs
// several times slower there than in a fresh process.
#pragma once

#include <string>

enum class ForcedState {
    AsFound,   // whatever the process is in
    Slow,      // after loading the host's system libraries, reading a file, a second thread started
    AvxDirty,   // the slow state, and the upper AVX halves dirty before every block
};

// "none", "slow" or "avx-dirty"; throws UsageError on another word.
ForcedState ParseForcedState(const std::string& word);
const char* ForcedStateName(ForcedState state);

// True when `state` can be made here: avx-dirty needs a processor with AVX.
bool ForcedStateAvailable(ForcedState state);

// Before a timed run: loads the libraries, reads a file and starts a parked
// thread (Slow, AvxDirty).
void EnterForcedState(ForcedState state);

// Before every block of a timed run: dirties the upper AVX halves (AvxDirty),
// as a host that mixes with AVX and returns without vzeroupper does.
void RefreshForcedState(ForcedState state);
