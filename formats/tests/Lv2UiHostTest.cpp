// The LV2 editor in a host of the test's own, on the X display the test runs
// under (formats/tests/ui-tests.sh starts an Xvfb): every plug-in's editor
// opens in a parent window, follows port events, scales, and opening and
// closing it many times leaves no X resources behind.
#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A slug from kSlugs appended to this gives the plug-in URI that Open hands to instantiate.
constexpr const char* kBase = "http://corvandelworks.invalid/lv2/";
// The open-and-close test picks from this list with i % 16, so a slug added or removed here needs
// that number changed too.
const char* const kSlugs[] = {"leveler_mono",       "leveler_stereo",       "leveler_downmix",
                              "leveler_multi_mono", "leveler_multi_stereo", "leveler_multi_6ch",
                              "reverb_mono",        "reverb_stereo",        "autopanner_mono",
                              "autopanner_stereo",  "chorus_mono",          "chorus_stereo",
                              "echo_mono",          "echo_stereo",          "stereoexpander_stereo",
                              "stereoexpander_mono"};

// One call of the editor's write function, kept in order of arrival, so the tests can check the
// number and order of writes as well as the values.
struct Written {
    uint32_t port;
    float value;
};

// One call of the touch feature: grabbed is true when the user takes hold of a control and false
// when the control is let go.
struct Touched {
    uint32_t port;
    bool grabbed;
};

// The host side of the editor. gtest builds a new object for each test, so the URID table, the
// recorded writes and the recorded touches start empty each time. Within one test they go on
// growing over several editors until the test clears them.
class UiHost : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp at once and gtest skips the test body but still calls
    // TearDown, which is why TearDown looks at the pointers before it releases anything.
    void SetUp() override {
        // Kept loaded at the end, so a leak report can name the functions.
        library = dlopen(LV2UI_BINARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        // Index 0 is the only descriptor: one editor type serves all the slugs and tells them
        // apart by the plug-in URI given to instantiate.
        EXPECT_EQ(entry(1), nullptr);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        // Room for an editor at twice the size (the screen is 1024 x 768).
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 760, 0, 0, 0);
        // An editor window is viewable only while its parent is mapped too, and the pixel test can
        // read back only a viewable window.
        XMapWindow(display, parent);
        XSync(display, False);
        map.handle = this;
        // A lambda without captures converts to the C function pointer LV2 wants, so the fixture
        // has to come in through the handle. The same URI gets the same id for the whole test.
        map.map = [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
            auto& ids = static_cast<UiHost*>(h)->ids;
            auto found = ids.find(uri);
            if (found != ids.end())
                return found->second;
            // Ids start at 1 because LV2 reserves URID 0 for "no id". The size is read before the
            // entry goes in: an empty table gives 1, a table of two gives 3.
            const auto id = static_cast<LV2_URID>(ids.size() + 1);
            ids[uri] = id;
            return id;
        };
    }
    // The parent is created right after the last ASSERT of SetUp, so an open display means there
    // is a parent to destroy. The window has to go before its connection is closed.
    void TearDown() override {
        if (display != nullptr) {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        if (library != nullptr)
            dlclose(library);
    }

    // The controller is the fixture that Open passed to instantiate. Format 0 is LV2's plain float
    // control value, and anything else fails the test before the buffer is read as a float.
    static void Write(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format,
                      const void* buffer) {
        ASSERT_EQ(size, sizeof(float));
        ASSERT_EQ(format, 0u);
        static_cast<UiHost*>(c)->written.push_back({port, *static_cast<const float*>(buffer)});
    }

    // Instantiates the editor for one slug and returns its handle, null when the editor refuses.
    // The feature structs and their array end with this call, but the map, options, touch and
    // scale value they lead to are members, so those addresses stay good while the editor is open.
    // A second Open overwrites them, so the tests clean up one editor before they open the next.
    LV2UI_Handle Open(const char* slug, float scale, LV2UI_Widget* widget) {
        const std::string uri = std::string(kBase) + slug;
        scaleValue = scale;
        // The keys go through the same map function that the editor receives, so both sides arrive
        // at the same numbers for the scale factor and the float type.
        options[0] = {LV2_OPTIONS_INSTANCE,
                      0,
                      map.map(this, LV2_UI__scaleFactor),
                      sizeof(float),
                      map.map(this, LV2_ATOM__Float),
                      &scaleValue};
        // An entry with key 0 and no value ends the option list.
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        // For ui:parent the data pointer is the window id itself, not the address of a variable
        // holding it.
        LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
        LV2_Feature mapFeature = {LV2_URID__map, &map};
        LV2_Feature optionsFeature = {LV2_OPTIONS__options, options};
        touch.handle = this;
        touch.touch = [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
            static_cast<UiHost*>(h)->touched.push_back({port, grabbed});
        };
        LV2_Feature touchFeature = {LV2_UI__touch, &touch};
        const LV2_Feature* features[] = {&parentFeature, &mapFeature, &optionsFeature,
                                         &touchFeature, nullptr};
        return descriptor->instantiate(descriptor, uri.c_str(), LV2UI_BUNDLE, Write, this, widget,
                                       features);
    }

    // Runs the editor's idle callback once, and it is here that events sent or port changes made
    // before are expected to take effect. LV2 lets idle return non-zero for a closed editor; -1
    // here means there is no idle interface at all.
    int Idle(LV2UI_Handle ui) {
        auto idle = static_cast<const LV2UI_Idle_Interface*>(
            descriptor->extension_data(LV2_UI__idleInterface));
        return idle != nullptr ? idle->idle(ui) : -1;
    }

    // The editor's published state, read like any other X client would.
    std::string State(Window w) {
        XSync(display, False);
        Atom atom = XInternAtom(display, "_CORVANDEL_UI_STATE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string state;
        // The length is counted in 32-bit units, so up to 262144 bytes are read in one go. A
        // window without the property leaves the string empty, and the searches in the tests then
        // fail with a plain message.
        if (XGetWindowProperty(display, w, atom, 0, 1 << 16, False, XA_STRING, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr) {
            state.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return state;
    }

    // Windows and pixmaps of every client on the server.
    std::pair<long, long> ServerResources() {
        int clientCount = 0;
        XResClient* clients = nullptr;
        long windows = 0, pixmaps = 0;
        XSync(display, False);
        XResQueryClients(display, &clientCount, &clients);
        for (int c = 0; c < clientCount; ++c) {
            int typeCount = 0;
            XResType* types = nullptr;
            XResQueryClientResources(display, clients[c].resource_base, &typeCount, &types);
            for (int t = 0; t < typeCount; ++t) {
                char* name = XGetAtomName(display, types[t].resource_type);
                if (std::strcmp(name, "WINDOW") == 0)
                    windows += types[t].count;
                else if (std::strcmp(name, "PIXMAP") == 0)
                    pixmaps += types[t].count;
                XFree(name);
            }
            XFree(types);
        }
        XFree(clients);
        return {windows, pixmaps};
    }

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    Display* display = nullptr;
    Window parent = 0;
    LV2_URID_Map map{};
    std::map<std::string, LV2_URID> ids;
    LV2_Options_Option options[2]{};
    float scaleValue = 1.0f;
    LV2UI_Touch touch{};
    std::vector<Written> written;
    std::vector<Touched> touched;

    // Mouse and keys as the server would deliver them to the editor's window.
    void Send(Window w, int type, int x, int y, unsigned detail, unsigned state = 0) {
        XEvent e{};
        e.type = type;
        if (type == KeyPress) {
            e.xkey = {type,  0,           True, display, w, DefaultRootWindow(display),
                      0,     CurrentTime, 0,    0,       0, 0,
                      state, detail,      True};
        } else if (type == MotionNotify) {
            e.xmotion = {type,  0,           True, display, w, DefaultRootWindow(display),
                         0,     CurrentTime, x,    y,       x, y,
                         state, 0,           True};
        } else {
            e.xbutton = {type,  0,           True, display, w, DefaultRootWindow(display),
                         0,     CurrentTime, x,    y,       x, y,
                         state, detail,      True};
        }
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever it has selected. The XSync makes sure the server has it before the test
        // goes on to Idle.
        XSendEvent(display, w, False, 0, &e);
        XSync(display, False);
    }
    // A keycode carries no shift level and Send's state defaults to 0, so this works for symbols
    // on the unshifted level, like the ones used here.
    unsigned Key(KeySym sym) { return XKeysymToKeycode(display, sym); }
};

TEST_F(UiHost, EveryPlugInOpensAnEmbeddedEditorAndUnknownOnesNone) {
    for (const char* slug : kSlugs) {
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle ui = Open(slug, 1.0f, &widget);
        ASSERT_NE(ui, nullptr) << slug;
        // The editor hands back its X window id in the widget pointer.
        const auto w = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
        Window root = 0, up = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(display, w, &root, &up, &children, &n);
        XFree(children);
        EXPECT_EQ(up, parent) << slug;
        EXPECT_EQ(Idle(ui), 0);
        EXPECT_NE(State(w).find("focus 0\n"), std::string::npos) << slug;
        descriptor->cleanup(ui);
    }
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ(Open("nothing", 1.0f, &widget), nullptr);
    // A list holding just the terminator: valid to walk, but without any feature.
    const LV2_Feature* none[] = {nullptr};
    EXPECT_EQ(descriptor->instantiate(descriptor, (std::string(kBase) + "echo_stereo").c_str(),
                                      LV2UI_BUNDLE, Write, this, &widget, none),
              nullptr)
        << "without ui:parent there is nowhere to embed";
    // Nothing clears the list in this test, so this covers all the opens above.
    EXPECT_TRUE(written.empty()) << "opening writes no port";
}

// Echo stereo: ports 4.. are dly1 (0.5..1000 ms), fdb1 %, link, ...
TEST_F(UiHost, HostChangesMoveTheSliderAndTextsWithoutWriting) {
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = Open("echo_stereo", 1.0f, &widget);
    ASSERT_NE(ui, nullptr);
    const auto w = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
    // The number after the value is the slider position in percent of the range: 375 ms gives (375
    // - 0.5) / 999.5 = 37.47, shown as 37. The step to 0 before the 250 matters, as without it the
    // final 100 could be left over from the earlier case.
    const struct {
        uint32_t port;
        float value;
        const char* line;
    } cases[] = {
        {4, 375.0f, "dly1 375 37 375.00\n"},  {5, 100.0f, "fdb1 100 100 100.00\n"},
        {5, 0.0f, "fdb1 0 0 0.00\n"},         {6, 1.0f, "link 1 1 "},
        {5, 250.0f, "fdb1 100 100 100.00\n"},   // beyond the range: the end
    };
    for (const auto& c : cases) {
        descriptor->port_event(ui, c.port, sizeof(float), 0, &c.value);
        Idle(ui);
        EXPECT_NE(State(w).find(c.line), std::string::npos) << c.line << "\n" << State(w);
    }
    // Three events that must be ignored: a NaN for a real port, a port the plug-in does not have,
    // and a size that is not a float. Feedback 1 has to keep the 100 from the last case.
    const float nan = std::nanf("");
    descriptor->port_event(ui, 5, sizeof(float), 0, &nan);
    descriptor->port_event(ui, 99, sizeof(float), 0, &nan);
    descriptor->port_event(ui, 5, 2, 0, &nan);
    Idle(ui);
    EXPECT_NE(State(w).find("fdb1 100 100 100.00\n"), std::string::npos) << "no number, no change";
    EXPECT_TRUE(written.empty()) << "a host change is not written back";
    descriptor->cleanup(ui);
}

// Feedback 1 of the stereo Echo, port 5, row 1: its slider from x 168 at
// y 20 + 33 + 16 (caption strip, row 0, the row's middle), knob 11 wide.
TEST_F(UiHost, TheUserWritesEachChangeOnceInsideATouchGesture) {
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = Open("echo_stereo", 1.0f, &widget);
    ASSERT_NE(ui, nullptr);
    const auto w = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
    const int y = 20 + 33 + 16;
    Send(w, ButtonPress, 168 + 20, y, Button1);           // off the knob (at 50): jumps to 9
    Send(w, MotionNotify, 168 + 30, y, 0, Button1Mask);   // the first move is silent
    Send(w, MotionNotify, 168 + 40, y, 0, Button1Mask);   // 21
    Send(w, MotionNotify, 168 + 40, y, 0, Button1Mask);   // no change: nothing written
    Send(w, MotionNotify, 168 + 60, y, 0, Button1Mask);   // 33
    Send(w, ButtonRelease, 168 + 60, y, Button1, Button1Mask);
    // All six events are waiting by now, so one idle call has to work through the whole queue and
    // must not merge the moves.
    Idle(ui);
    ASSERT_EQ(written.size(), 3u);
    // The values follow the pointer less 5 pixels, half the knob, at 0.6 per pixel: (20 - 5) * 0.6
    // = 9, (40 - 5) * 0.6 = 21 and (60 - 5) * 0.6 = 33.
    const float expected[] = {9.0f, 21.0f, 33.0f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(written[i].port, 5u);
        EXPECT_NEAR(written[i].value, expected[i], 1e-4f);
    }
    // One grab and one release enclose the whole drag, however many values it writes.
    ASSERT_EQ(touched.size(), 2u);
    EXPECT_TRUE(touched[0].grabbed);
    EXPECT_FALSE(touched[1].grabbed);
    EXPECT_NE(State(w).find("fdb1 33 33 33.00\n"), std::string::npos) << State(w);

    // The keys: Tab to Delay 2 (row 3 after Link), a Page step up (25 to 35 of
    // 100 over 0.5..1000 ms: 350.325 ms), Enter and
    // a typed value; a refused one says why and writes nothing.
    written.clear();
    // The drag left the focus on row 1, so two Tabs reach row 3. Rows count from port 4, which
    // makes row 3 port 7.
    for (KeySym k : {XK_Tab, XK_Tab, XK_Page_Up})
        Send(w, KeyPress, 0, 0, Key(k));
    Idle(ui);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].port, 7u);
    EXPECT_NE(State(w).find("focus 3\n"), std::string::npos) << State(w);
    written.clear();
    Send(w, KeyPress, 0, 0, Key(XK_Return));
    Idle(ui);
    EXPECT_NE(State(w).find("entry 350.325 ms\n"), std::string::npos) << State(w);
    // Twelve is more than the ten characters of "350.325 ms", so the entry is empty before the q
    // is typed.
    for (int i = 0; i < 12; ++i)
        Send(w, KeyPress, 0, 0, Key(XK_BackSpace));
    for (KeySym k : {XK_q, XK_Return})
        Send(w, KeyPress, 0, 0, Key(k));
    Idle(ui);
    EXPECT_NE(State(w).find("refused not a number\n"), std::string::npos) << State(w);
    EXPECT_TRUE(written.empty());
    // The refused q is still in the entry and has to go before the digits.
    Send(w, KeyPress, 0, 0, Key(XK_BackSpace));
    for (KeySym k : {XK_9, XK_9, XK_9, XK_9, XK_Return})   // beyond 1000 ms: the end, as on win32
        Send(w, KeyPress, 0, 0, Key(k));
    Idle(ui);
    ASSERT_EQ(written.size(), 1u);
    // An exact comparison is right here, because 9999 is held at the end of the range instead of
    // being worked out from a slider position.
    EXPECT_EQ(written[0].value, 1000.0f);
    EXPECT_NE(State(w).find("entry -\nrefused -\n"), std::string::npos) << State(w);
    descriptor->cleanup(ui);
}

TEST_F(UiHost, ScaleFactorSizesTheWindow) {
    unsigned sizes[2][2] = {};
    const float scales[2] = {1.0f, 2.0f};
    for (int i = 0; i < 2; ++i) {
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle ui = Open("reverb_stereo", scales[i], &widget);
        ASSERT_NE(ui, nullptr);
        Window root = 0;
        int x = 0, y = 0;
        unsigned border = 0, depth = 0;
        XGetGeometry(display, static_cast<Window>(reinterpret_cast<uintptr_t>(widget)), &root, &x,
                     &y, &sizes[i][0], &sizes[i][1], &border, &depth);
        descriptor->cleanup(ui);
    }
    EXPECT_EQ(sizes[0][0], 349u);
    EXPECT_EQ(sizes[1][0], 2 * sizes[0][0]);
    EXPECT_EQ(sizes[1][1], 2 * sizes[0][1]);
}

// The window's pixels once the editor has drawn after its window was exposed.
std::vector<uint32_t> Pixels(Display* display, Window w, int* width, int* height) {
    XWindowAttributes a{};
    // XGetImage raises an X error unless the window is viewable and the area lies fully on the
    // screen. The parent sits at 0,0 and is smaller than the screen for that reason too.
    XGetWindowAttributes(display, w, &a);
    *width = a.width;
    *height = a.height;
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    // Row by row, so pixel x,y is found at y * width + x. The mask drops the top byte, which holds
    // no colour.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
    XDestroyImage(image);
    return pixels;
}

// At twice the size the pictures are the same pixels doubled, not smoothed:
// the slider track of row 1 (no text there) compared with the plain editor.
TEST_F(UiHost, TwiceTheScaleDoublesThePicturesWithoutBlur) {
    std::vector<uint32_t> shots[2];
    int widths[2] = {}, heights[2] = {};
    for (int i = 0; i < 2; ++i) {
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle ui = Open("echo_stereo", i == 0 ? 1.0f : 2.0f, &widget);
        ASSERT_NE(ui, nullptr);
        const auto w = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
        // Once the window shows, an exposure makes the editor draw it (and
        // its drawing waits until the server has the pixels).
        XWindowAttributes a{};
        XGetWindowAttributes(display, w, &a);
        ASSERT_EQ(a.map_state, IsViewable);
        XEvent expose{};
        // The exposed area is the whole window, and the final 0 says that no further exposures
        // follow, so an editor that waits for the last one draws now.
        expose.xexpose = {Expose, 0, True, display, w, 0, 0, a.width, a.height, 0};
        XSendEvent(display, w, False, ExposureMask, &expose);
        XSync(display, False);
        Idle(ui);
        shots[i] = Pixels(display, w, &widths[i], &heights[i]);
        descriptor->cleanup(ui);
    }
    ASSERT_EQ(widths[1], 2 * widths[0]);
    std::set<uint32_t> colours(shots[0].begin(), shots[0].end());
    // A blank window would pass the comparison below, as one flat colour doubled is still the same
    // colour. This also stops the test before it indexes an empty first shot.
    ASSERT_GT(colours.size(), 8u) << "the editor drew nothing to compare";
    int compared = 0;
    // 24 lines by 170 columns inside row 1. Each plain pixel must appear as a 2 x 2 block: 170,57
    // is compared with 340,114 and 341,114 and the two pixels below them.
    for (int y = 20 + 33 + 4; y < 20 + 33 + 28; ++y)
        for (int x = 170; x < 340; ++x) {
            const uint32_t plain = shots[0][static_cast<size_t>(y * widths[0] + x)];
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    ASSERT_EQ(shots[1][static_cast<size_t>((2 * y + dy) * widths[1] + 2 * x + dx)],
                              plain)
                        << "at " << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 0);
}

TEST_F(UiHost, TwoHundredOpensAndClosesLeaveNoXResources) {
    const auto before = ServerResources();
    for (int i = 0; i < 200; ++i) {
        LV2UI_Widget widget = nullptr;
        // 200 opens run through the 16 slugs twelve times and then once more through the first
        // eight.
        LV2UI_Handle ui = Open(kSlugs[i % 16], i % 2 == 0 ? 1.0f : 1.5f, &widget);
        ASSERT_NE(ui, nullptr) << i;
        const float v = 0.5f;
        // A port change and an idle call come before each close, so cleanup is tested on an editor
        // that has been at work and not just on a fresh one.
        descriptor->port_event(ui, 2, sizeof v, 0, &v);
        Idle(ui);
        descriptor->cleanup(ui);
    }
    const auto after = ServerResources();
    EXPECT_EQ(after.first, before.first) << "windows";
    EXPECT_EQ(after.second, before.second) << "pixmaps";
    Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    XQueryTree(display, parent, &root, &up, &children, &n);
    XFree(children);
    EXPECT_EQ(n, 0u) << "the parent keeps no child";
}

}   // namespace
