/*
 * Answers the requests an engine makes of its host, out of the HostAnswers passed as host data.
 * AnswerHostRequest records each call and shows it to the onRequest hook before it picks the
 * answer. Collected tail blocks go through CollectTail, which checks them, appends their samples
 * to one vector per channel and takes the reply from NextTailAnswer. Counters and vectors carry
 * over between blocks, so limits and answer positions count from the first one.
 */
#include "tools/hostkit/HostAnswers.h"

namespace hostkit {

namespace {

// tailBlocks doubles as the index into tailAnswers: with {1, 0} there and tailAnswer 1, successive
// blocks get 1, 0, 1, 1.
int32_t NextTailAnswer(HostAnswers* host) {
    const size_t n = static_cast<size_t>(host->tailBlocks);
    ++host->tailBlocks;
    return n < host->tailAnswers.size() ? host->tailAnswers[n] : host->tailAnswer;
}

// Checks the block's own words only; a null pointer for a single channel passes, and CollectTail
// turns it into silence.
bool Malformed(const TailBlock* block) {
    return block == nullptr || block->sampleCount < 0 || block->channelCount < 1 ||
           block->one != 1 || (block->sampleCount > 0 && block->buffers == nullptr);
}

int32_t CollectTail(HostAnswers* host, const TailBlock* block) {
    if (Malformed(block)) {
        ++host->malformedTailBlocks;
        return 0;
    }
    host->lastTail = *block;
    const int32_t channels = host->tailChannels > 0 ? host->tailChannels : block->channelCount;
    // Channel 0 grows with every block kept, as `channels` is at least 1, so its length is the
    // length of the tail.
    const int64_t have = host->tail.empty() ? 0 : static_cast<int64_t>(host->tail[0].size());
    // Limit 1000, 900 held, 200 arriving: the block is refused whole and 900 stay. Under
    // stopAtLimit it is joined, and the 1100 frames then bring the answer 0 below.
    if (!host->stopAtLimit && have + block->sampleCount > host->tailLimitFrames) {
        host->tailCut = true;
        return 0;
    }
    if (host->tailChannels > 0 && block->channelCount != host->tailChannels)
        ++host->mismatchedTailBlocks;
    if (static_cast<int32_t>(host->tail.size()) < channels)
        host->tail.resize(static_cast<size_t>(channels));
    for (int32_t c = 0; c < channels; ++c) {
        std::vector<float>& channel = host->tail[static_cast<size_t>(c)];
        const float* source = c < block->channelCount ? block->buffers[c] : nullptr;
        if (source == nullptr)
            channel.insert(channel.end(), static_cast<size_t>(block->sampleCount), 0.0f);
        else
            channel.insert(channel.end(), source, source + block->sampleCount);
    }
    // The record keeps the block's own channel count, and a null channel becomes an empty vector
    // here, not silence.
    if (host->keepTailBlocks) {
        TailRecord record{block->sampleCount, block->channelCount, block->engine, block->one, {}};
        for (int32_t c = 0; c < block->channelCount; ++c) {
            const float* source = block->buffers[c];
            record.samples.emplace_back(source,
                                        source == nullptr ? source : source + block->sampleCount);
        }
        host->tailBlocksKept.push_back(std::move(record));
    }
    // Taken before the limit test, so the block that reaches the limit still counts and uses up
    // its entry in tailAnswers.
    const int32_t answer = NextTailAnswer(host);
    if (host->stopAtLimit && static_cast<int64_t>(host->tail[0].size()) >= host->tailLimitFrames) {
        host->tailCut = true;
        return 0;
    }
    return answer;
}

}   // namespace

int32_t VC_CDECL AnswerHostRequest(void* hostData, EngineInterface* engine, int32_t request,
                                   intptr_t value, intptr_t zero) {
    auto* host = static_cast<HostAnswers*>(hostData);
    if (host == nullptr)
        return 0;
    host->last = HostRequestCall{request, value, zero, engine};
    ++host->requestCount;
    if (host->keepJournal)
        host->journal.push_back(host->last);
    if (host->onRequest != nullptr)
        host->onRequest(host->onRequestContext, host->last);
    switch (request) {
    case VC_REQUEST_MODE: return host->modeAnswer;
    case VC_REQUEST_FORMAT_CHANGED:
        // Renegotiated by the host between calls: never from inside the engine's call.
        host->formatChangePending = true;
        ++host->formatChangeRequests;
        return host->formatChangeAnswer;
    case VC_REQUEST_TAIL: {
        const auto* block = reinterpret_cast<const TailBlock*>(value);
        switch (host->tails) {
        case HostAnswers::Tails::Refuse:
            if (Malformed(block))
                ++host->malformedTailBlocks;
            return 0;
        case HostAnswers::Tails::AnswerOnly:
            if (block != nullptr)
                host->lastTail = *block;
            return NextTailAnswer(host);
        case HostAnswers::Tails::Collect: return CollectTail(host, block);
        }
        return 0;
    }
    case VC_REQUEST_INFO: {
        auto** slot = reinterpret_cast<void**>(value);
        if (slot == nullptr)
            return 0;
        *slot = host->handOutRecord ? static_cast<void*>(&host->info) : host->infoAnswer;
        return 1;
    }
    default: ++host->otherRequests; return 0;
    }
}

HostAnswers RecordingAnswers() {
    HostAnswers answers;
    answers.modeAnswer = 1;
    // infoAnswer stays null, so request 18 writes null into the slot and still answers 1.
    answers.handOutRecord = false;
    answers.formatChangeAnswer = 0;
    answers.tails = HostAnswers::Tails::Collect;
    answers.keepTailBlocks = true;
    answers.keepJournal = true;
    return answers;
}

}   // namespace hostkit
