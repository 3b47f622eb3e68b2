// Two locks taken from two sides. A slider move holds the editor's lock while
// it applies the value to the engine, which takes the engine's lock. A bypass
// change takes the engine's lock and tells the host's observer; a host that
// then imports into the editor takes the editor's lock. Run both at once:
// with the observer told while the engine's lock is held the two threads wait
// for each other for ever.
#include "tests/editor/support/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int32_t kToggles = 300;
// A deadlock never ends; work this small ends in well under a second.
constexpr DWORD kDeadlockMs = 60000;

// The host's observer: every start and stop of the engine refreshes the editor.
struct ImportingObserver {
    EngineObserver base{&Notify};
    EditorInterface* editor = nullptr;
    OpcodesInterface* source = nullptr;
    std::atomic<int32_t> imports{0};

    static intptr_t VC_CDECL Notify(EngineObserver* o, int32_t event, intptr_t, intptr_t) {
        auto* self = reinterpret_cast<ImportingObserver*>(o);
        if (event == VC_EVENT_STARTED || event == VC_EVENT_STOPPED) {
            self->editor->dispatch(self->editor, VC_EDIT_IMPORT,
                                   reinterpret_cast<intptr_t>(self->source), VC_SELECT_ALL);
            ++self->imports;
        }
        return 0;
    }
};

TEST(EditorLockOrder, BypassObserverImportingWhileTheUserMovesASliderDoesNotDeadlock) {
    test_host::Host host;
    EngineFactory engineFactory = nullptr;
    EditorFactory editorFactory = nullptr;
    ParameterFactory parameterFactory = nullptr;
    ASSERT_EQ(VcGetCreatorOfPlugIn("Echo", 1, &engineFactory, &editorFactory, &parameterFactory),
              1);
    OpcodesInterface* set = parameterFactory();
    OpcodesInterface* source = parameterFactory();
    EngineInterface* engine = engineFactory(nullptr, nullptr, set);
    ASSERT_NE(engine, nullptr);
    AudioFormat format{44100, 2, 0, 16};
    ASSERT_EQ(engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0), 0);
    ASSERT_EQ(engine->dispatch(engine, VC_OP_START, 0, 0), 0);

    EditorInterface* editor = editorFactory(set);
    ASSERT_NE(editor, nullptr);
    editor->dispatch(editor, VC_EDIT_ATTACH_ENGINE, reinterpret_cast<intptr_t>(engine), 0);
    editor->dispatch(editor, VC_EDIT_OPEN, reinterpret_cast<intptr_t>(&format), 0);
    HWND frame = nullptr;
    editor->dispatch(editor, VC_EDIT_GET_FRAME, reinterpret_cast<intptr_t>(&frame), 0);
    HWND content = FindWindowExA(frame, nullptr, "AudioUI", nullptr);
    ASSERT_NE(content, nullptr);

    ImportingObserver observer;
    observer.editor = editor;
    observer.source = source;
    engine->dispatch(engine, VC_OP_SET_OBSERVER, reinterpret_cast<intptr_t>(&observer), 0);

    std::atomic<bool> done{false};
    std::thread toggler([&] {
        for (int32_t i = 0; i < kToggles; ++i) {
            engine->dispatch(engine, VC_OP_SET_BYPASS, 0, 1);
            engine->dispatch(engine, VC_OP_SET_BYPASS, 0, 0);
        }
        done = true;
    });
    // Slider moves of the first row, handled on the editor thread one after another.
    int32_t posted = 0;
    const bool finished = host.PumpUntil(
        [&] {
            for (int32_t k = 0; k < 4; ++k, ++posted)
                PostMessageA(content, WM_COMMAND, 3000, 0);
            return done.load();
        },
        kDeadlockMs);
    if (!finished) {
        std::fprintf(stderr, "deadlock: %d imports and %d slider moves posted, then no progress\n",
                     observer.imports.load(), posted);
        std::fflush(stderr);
        std::_Exit(1);   // both threads wait for ever; nothing can be torn down
    }
    toggler.join();
    // Every toggle pair stops and restarts the running engine.
    EXPECT_EQ(observer.imports.load(), 2 * kToggles);

    engine->dispatch(engine, VC_OP_SET_OBSERVER, 0, 0);
    editor->dispatch(editor, VC_EDIT_CLOSE, 0, 0);
    editor->dispatch(editor, VC_EDIT_RELEASE, 0, 0);
    engine->dispatch(engine, VC_OP_STOP, 0, 0);
    engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
    engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
    source->release(source);
    set->release(set);
    EXPECT_EQ(VcCanUnloadDll(), 0);
}

}   // namespace
