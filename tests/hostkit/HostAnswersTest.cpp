// The host kit's answers to an engine's requests, and its engine stage over an
// engine linked into the program rather than loaded.
#include "effects/EffectRegistry.h"
#include "host/module/ModuleState.h"
#include "tools/hostkit/EngineStage.h"
#include "tools/hostkit/HostAnswers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using hostkit::AnswerHostRequest;
using hostkit::HostAnswers;

int32_t Ask(HostAnswers* host, int32_t request, intptr_t value = 0) {
    return AnswerHostRequest(host, nullptr, request, value, 0);
}

int32_t Deliver(HostAnswers* host, int32_t channels, int32_t frames, float** buffers,
                int32_t one = 1) {
    TailBlock block{};
    block.buffers = buffers;
    block.sampleCount = frames;
    block.channelCount = channels;
    block.one = one;
    return Ask(host, VC_REQUEST_TAIL, reinterpret_cast<intptr_t>(&block));
}

TEST(HostAnswers, ModeInfoFormatChangeAndUnknownRequests) {
    HostAnswers host;
    host.modeAnswer = VC_HOST_MODE_2;
    EXPECT_EQ(Ask(&host, VC_REQUEST_MODE), VC_HOST_MODE_2);

    void* slot = nullptr;
    EXPECT_EQ(Ask(&host, VC_REQUEST_INFO, reinterpret_cast<intptr_t>(&slot)), 1);
    EXPECT_EQ(slot, &host.info);
    int marker = 0;
    host.handOutRecord = false;
    host.infoAnswer = &marker;
    EXPECT_EQ(Ask(&host, VC_REQUEST_INFO, reinterpret_cast<intptr_t>(&slot)), 1);
    EXPECT_EQ(slot, &marker);
    EXPECT_EQ(Ask(&host, VC_REQUEST_INFO, 0), 0);   // no slot to write

    host.formatChangeAnswer = 0;
    EXPECT_EQ(Ask(&host, VC_REQUEST_FORMAT_CHANGED), 0);
    EXPECT_TRUE(host.formatChangePending);
    EXPECT_EQ(host.formatChangeRequests, 1);

    EXPECT_EQ(Ask(&host, 77), 0);
    EXPECT_EQ(host.otherRequests, 1);
    EXPECT_EQ(host.requestCount, 6);
    EXPECT_TRUE(host.journal.empty());   // kept only when asked
    EXPECT_EQ(AnswerHostRequest(nullptr, nullptr, VC_REQUEST_MODE, 0, 0), 0);
}

TEST(HostAnswers, TailsRefusedCollectedOrOnlyAnswered) {
    float left[4] = {1, 2, 3, 4};
    float right[4] = {5, 6, 7, 8};
    float* both[2] = {left, right};

    HostAnswers refusing;   // the default: nothing is taken, malformed blocks still counted
    EXPECT_EQ(Deliver(&refusing, 2, 4, both), 0);
    EXPECT_EQ(Ask(&refusing, VC_REQUEST_TAIL, 0), 0);
    EXPECT_EQ(refusing.malformedTailBlocks, 1);
    EXPECT_TRUE(refusing.tail.empty());

    HostAnswers collecting;
    collecting.tails = HostAnswers::Tails::Collect;
    collecting.tailChannels = 2;
    collecting.tailAnswers = {1, 0};
    collecting.keepTailBlocks = true;
    EXPECT_EQ(Deliver(&collecting, 2, 4, both), 1);
    EXPECT_EQ(Deliver(&collecting, 1, 2, both),
              0);   // the second scripted answer; the missing channel silent
    EXPECT_EQ(Deliver(&collecting, 2, 1, both), 1);      // scripted answers used up
    EXPECT_EQ(Deliver(&collecting, 2, 4, both, 0), 0);   // malformed: refused, not kept
    EXPECT_EQ(Deliver(&collecting, 2, -1, both), 0);
    EXPECT_EQ(collecting.tail,
              (std::vector<std::vector<float>>{{1, 2, 3, 4, 1, 2, 1}, {5, 6, 7, 8, 0, 0, 5}}));
    EXPECT_EQ(collecting.tailBlocks, 3);
    EXPECT_EQ(collecting.mismatchedTailBlocks, 1);
    EXPECT_EQ(collecting.malformedTailBlocks, 2);
    ASSERT_EQ(collecting.tailBlocksKept.size(), 3u);
    EXPECT_EQ(collecting.tailBlocksKept[1].samples, (std::vector<std::vector<float>>{{1, 2}}));

    HostAnswers limited;   // a block past the limit is refused whole
    limited.tails = HostAnswers::Tails::Collect;
    limited.tailLimitFrames = 6;
    EXPECT_EQ(Deliver(&limited, 2, 4, both), 1);
    EXPECT_EQ(Deliver(&limited, 2, 4, both), 0);
    EXPECT_TRUE(limited.tailCut);
    EXPECT_EQ(limited.tail[0].size(), 4u);

    HostAnswers stopping = limited;   // kept, and the engine told to stop once the limit is reached
    stopping.tail.clear();
    stopping.tailCut = false;
    stopping.stopAtLimit = true;
    EXPECT_EQ(Deliver(&stopping, 2, 4, both), 1);
    EXPECT_EQ(Deliver(&stopping, 2, 4, both), 0);
    EXPECT_TRUE(stopping.tailCut);
    EXPECT_EQ(stopping.tail[1].size(), 8u);

    HostAnswers answering;   // buffers never read: a null one is no fault here
    answering.tails = HostAnswers::Tails::AnswerOnly;
    answering.tailAnswer = 0;
    answering.tailAnswers = {1};
    EXPECT_EQ(Deliver(&answering, 2, 4, nullptr), 1);
    EXPECT_EQ(Deliver(&answering, 2, 4, nullptr), 0);
    EXPECT_EQ(answering.lastTail.sampleCount, 4);
    EXPECT_TRUE(answering.tail.empty());
}

TEST(HostAnswers, JournalAndHookSeeEveryRequestFirst) {
    HostAnswers host;
    host.keepJournal = true;
    std::vector<int32_t> seen;
    host.onRequestContext = &seen;
    host.onRequest = [](void* context, const hostkit::HostRequestCall& call) {
        static_cast<std::vector<int32_t>*>(context)->push_back(call.request);
    };
    EngineInterface* engine = reinterpret_cast<EngineInterface*>(&seen);
    AnswerHostRequest(&host, engine, VC_REQUEST_MODE, 0, 0);
    AnswerHostRequest(&host, engine, VC_REQUEST_FORMAT_CHANGED, 5, 7);
    EXPECT_EQ(seen, (std::vector<int32_t>{VC_REQUEST_MODE, VC_REQUEST_FORMAT_CHANGED}));
    ASSERT_EQ(host.journal.size(), 2u);
    EXPECT_EQ(host.journal[1].value, 5);
    EXPECT_EQ(host.journal[1].zero, 7);
    EXPECT_EQ(host.last.engine, engine);
}

// The Echo built in this program, not loaded: its stage negotiates, runs the
// input in pieces of any length as in one, and follows it with the tail.
TEST(EngineStageOfALinkedEngine, PiecesAndTailAsFromOneFile) {
    constexpr int32_t kRate = 8000;
    constexpr int32_t kFrames = 3000;
    std::vector<float> input(kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        input[static_cast<size_t>(i)] = i % 97 == 0 ? 0.5f : 0.0f;

    auto run = [&](const std::vector<int32_t>& pieces, int64_t* tailFrames) {
        hostkit::SessionOptions options;
        options.blockSize = 256;
        options.collectTail = true;   // host mode 2: the module's defaults stay as they are
        hostkit::EffectFactories effect;
        effect.name = "Echo";
        hostkit::EngineStage stage(
            [](HostRequest request, void* data) {
                EngineInterface* engine = NewEchoEngine(request, data, nullptr);
                if (engine != nullptr)
                    module_state::
                        EngineCreated();   // as the module's factory counts it; its close uncounts it
                return engine;
            },
            effect, {}, {kRate, 1}, options);
        std::vector<float> out;
        const hostkit::StageSink sink = [&](const float* const* channels, int32_t count,
                                            int64_t frames) {
            EXPECT_EQ(count, 1);
            out.insert(out.end(), channels[0], channels[0] + frames);
        };
        stage.Start();
        int32_t done = 0;
        for (int32_t piece : pieces) {
            const float* from[1] = {input.data() + done};
            stage.Push(from, piece, sink);
            done += piece;
        }
        stage.Finish(sink);
        *tailFrames = stage.Report().tailFrames;
        EXPECT_GT(stage.Answers().tailBlocks, 0);
        return out;
    };
    int64_t wholeTail = 0;
    int64_t piecesTail = 0;
    const std::vector<float> whole = run({kFrames}, &wholeTail);
    const std::vector<float> pieces = run({1, 255, 700, 13, 2031}, &piecesTail);
    EXPECT_GT(wholeTail, 0);
    EXPECT_EQ(static_cast<int64_t>(whole.size()), kFrames + wholeTail);
    EXPECT_EQ(piecesTail, wholeTail);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(module_state::LiveObjects(), 0);
}

}   // namespace
