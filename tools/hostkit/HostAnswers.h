// HostAnswers: what a host answers an engine's requests (the HostRequest it
// hands every engine), as one table the host fills and one function reading
// it. Hand `AnswerHostRequest` and a HostAnswers* to the engine factory; the
// engine may come from a loaded module or be built in the same program.
//
// The answer function does not allocate while tails are not collected
// and no journal is kept, so an audio-thread host can use
// it for requests 2 and 18.
#pragma once

#include "CommonCorvandelworks.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace hostkit {

// Channels a host drives an engine with, at most.
constexpr int32_t kMaxChannels = 8;

// The host's information record handed out for request 18. The Echo reads
// byte 16: nonzero would ask it to keep its tail to itself.
struct HostInfoRecord {
    int32_t size = sizeof(HostInfoRecord);
    int32_t sampleRate = 0;
    int32_t channelCount = 0;
    int32_t blockSize = 0;
    uint8_t suppressTails = 0;   // byte 16
    uint8_t reserved[15] = {};
};
static_assert(offsetof(HostInfoRecord, suppressTails) == 16, "byte 16 is read by engines");

// One request as the engine made it.
struct HostRequestCall {
    int32_t request = 0;
    intptr_t value = 0;
    intptr_t zero = 0;
    EngineInterface* engine = nullptr;
};

// One tail block as delivered, kept when `keepTailBlocks` is set.
struct TailRecord {
    int32_t sampleCount = 0;
    int32_t channelCount = 0;
    EngineInterface* engine = nullptr;
    int32_t one = 0;
    std::vector<std::vector<float>> samples;
};

struct HostAnswers {
    // --- what is answered ---
    int32_t modeAnswer = 0;   // request 2; VC_HOST_MODE_2 takes tails at stop
    // Request 18 writes the address of `info` into the engine's slot, or
    // infoAnswer (null too) when handOutRecord is off; answer 1, and 0 for a
    // null slot.
    bool handOutRecord = true;
    void* infoAnswer = nullptr;
    HostInfoRecord info;
    int32_t formatChangeAnswer = 1;   // request 3 (0: the host will not renegotiate)

    // Tails (request 1). Refuse answers 0 and keeps nothing. Collect checks
    // the block (a malformed one is refused), joins it to `tail` and answers
    // from tailAnswers, then tailAnswer. AnswerOnly answers the same way
    // without reading the samples.
    enum class Tails { Refuse, Collect, AnswerOnly };
    Tails tails = Tails::Refuse;
    // Collect: the channels kept (a channel the block lacks gets silence);
    // 0 keeps as many as each block has.
    int32_t tailChannels = 0;
    // Collect: a block that would make the tail longer than this is refused
    // and marks tailCut. With stopAtLimit it is kept instead and answered 0
    // once the tail has reached the limit.
    int64_t tailLimitFrames = std::numeric_limits<int64_t>::max();
    bool stopAtLimit = false;
    std::vector<int32_t> tailAnswers;   // answers for successive accepted blocks
    int32_t tailAnswer = 1;             // once those are used up
    bool keepTailBlocks = false;        // also keep each block apart in tailBlocksKept
    bool keepJournal = false;           // record every request in journal

    // --- what happened ---
    std::vector<std::vector<float>> tail;
    std::vector<TailRecord> tailBlocksKept;
    std::vector<HostRequestCall> journal;
    HostRequestCall last;   // the latest request
    TailBlock lastTail{};   // the latest well-formed tail block's words
    bool tailCut = false;
    bool formatChangePending = false;   // set by request 3; the host clears it when it renegotiates
    int32_t requestCount = 0;
    int32_t formatChangeRequests = 0;
    int32_t tailBlocks = 0;             // blocks answered (Collect, AnswerOnly)
    int32_t malformedTailBlocks = 0;    // refused: null, negative count, no buffers, one != 1
    int32_t mismatchedTailBlocks = 0;   // collected with another channel count than tailChannels
    int32_t otherRequests = 0;

    // Called first for every request (a checking host's assertions); null: none.
    void (*onRequest)(void* context, const HostRequestCall& call) = nullptr;
    void* onRequestContext = nullptr;
};

// [any thread the engine calls from] the HostRequest reading `hostData` as a HostAnswers.
int32_t VC_CDECL AnswerHostRequest(void* hostData, EngineInterface* engine, int32_t request,
                                   intptr_t value, intptr_t zero);

// A host that keeps everything for a test to read: mode 1 (tails go to the
// host), no information record, no renegotiation, every tail block collected
// and kept apart, every request journaled.
HostAnswers RecordingAnswers();

}   // namespace hostkit
