// The LV2 X11 editor every plug-in of the bundle shares: the generic editor's
// caption strip and rows, drawn with cairo into an image and put into a child
// of the host's ui:parent window on a display connection of its own (cairo's
// own X surfaces keep records per connection that outlive a closed editor). It talks to the
// plug-in only through the host's port protocol (port_event in,
// write_function out), so nothing here touches the audio thread.
#include "lv2ui/UiRows.h"

#include "editor/EnteredNumber.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using lv2ui::RowKind;
using lv2ui::UiRow;

constexpr const char* kUiUri = "http://corvandelworks.invalid/lv2/ui";
constexpr int32_t kStripHeight = 20;   // as the win32 frame's caption strip
// X event times are in milliseconds, so the threshold compares directly with the difference of two
// event.time values.
constexpr unsigned long kDoubleClickMs = 400;
constexpr int32_t kPageStep = 10;
constexpr int32_t kLeftButtonFlag = 1;   // the slider model's "left button" key flag

// A BMP as the drawing script writes them (8-bit palette or 24-bit, bottom-up).
cairo_surface_t* LoadBmp(const std::string& path) {
    // A file that can't be opened leaves the buffer empty, and the size check below then returns
    // null, so missing and malformed pictures end the same way.
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    // BMP fields are little-endian and may sit at unaligned offsets, so they are put together byte
    // by byte. A read that would pass the end of the file gives 0 instead of touching memory
    // outside the buffer.
    auto u32 = [&](size_t at) {
        return at + 4 <= d.size() ? static_cast<uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 |
                                                          d[at + 3] << 24)
                                  : 0u;
    };
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M')
        return nullptr;
    const uint32_t offset = u32(10);
    const auto width = static_cast<int32_t>(u32(18));
    const auto rawHeight = static_cast<int32_t>(u32(22));
    const int bits = d[28] | d[29] << 8;
    // A negative height marks a picture stored top row first. The size is taken without the sign,
    // and rawHeight keeps the sign for choosing the row order further down.
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (width <= 0 || width > 4096 || height <= 0 || height > 4096 || (bits != 8 && bits != 24))
        return nullptr;
    // BMP rows are padded to a multiple of four bytes. A 24-bit picture 5 pixels wide has 15 bytes
    // of colour per row: 15 + 3 = 18, and clearing the two low bits gives 16.
    const size_t stride = (static_cast<size_t>(width) * static_cast<size_t>(bits / 8) + 3) &
                          ~size_t{3};
    // The palette follows the 14-byte file header and the info header, whose own size is stored at
    // byte 14. A 40-byte info header puts the palette at byte 54.
    const size_t palette = 14 + u32(14);
    // This check is what lets the pixel loop index without tests of its own: all rows must lie
    // inside the file. An 8-bit picture must also have a full palette of 256 entries of 4 bytes,
    // since a pixel byte can name any of them.
    if (offset + stride * static_cast<size_t>(height) > d.size() ||
        (bits == 8 && palette + 1024 > d.size()))
        return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(image);
    unsigned char* pixels = cairo_image_surface_get_data(image);
    const int out = cairo_image_surface_get_stride(image);
    // The image is filled from the top down. For a bottom-up file of height 3, y = 0 reads stored
    // row 2 and y = 2 reads stored row 0; a top-down file is read in its stored order.
    for (int32_t y = 0; y < height; ++y) {
        const size_t source =
            offset + stride * static_cast<size_t>(rawHeight > 0 ? height - 1 - y : y);
        auto* row =
            reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * static_cast<size_t>(out));
        for (int32_t x = 0; x < width; ++x) {
            const unsigned char* bgr = bits == 24
                                           ? &d[source + static_cast<size_t>(x) * 3]
                                           : &d[palette + 4u * d[source + static_cast<size_t>(x)]];
            // The file holds blue, green, red; cairo's RGB24 wants a native 32-bit word with red
            // in bits 16 to 23. The top byte is unused by that format and is just filled.
            row[x] = 0xff000000u | static_cast<uint32_t>(bgr[2]) << 16 |
                     static_cast<uint32_t>(bgr[1]) << 8 | bgr[0];
        }
    }
    // The pixels were written behind cairo's back, so cairo must be told before it draws from the
    // surface. The caller owns the returned surface.
    cairo_surface_mark_dirty(image);
    return image;
}

// One open editor window. Open builds the rows and the X objects; after that the host's idle call
// drives everything: Idle drains the X events, Handle turns them into row changes and port writes,
// and a set dirty flag leads to one Draw. PortEvent only updates the rows and sets the flag, so
// host values appear at the next Idle. Layout and mouse code work in unscaled units, and scale is
// applied in Draw and divided out of event positions.
class Editor {
public:
    ~Editor();
    bool Open(const char* plugInUri, const char* bundle, Window parent,
              const LV2_Feature* const* features);
    void PortEvent(uint32_t index, float value);
    int Idle();

    Window window = 0;
    // The entry point sets write and controller before Open. A null write makes Send do nothing,
    // so the editor then shows changes without passing them on.
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;

private:
    void ReadOptions(const LV2_Feature* const* features);
    void Draw();
    void DrawRow(cairo_t* cr, int32_t r);
    void Text(cairo_t* cr, const char* text, const easy_rows::Box& box, double top, bool right,
              double size);
    void Handle(XEvent& event);
    void Press(const XButtonEvent& event);
    void Key(XKeyEvent& event);
    void Send(int32_t r, float value);
    void Touch(int32_t r, bool grabbed);
    void SetByUser(int32_t r, int32_t position, bool gesture);
    void Publish();
    int32_t RowAt(int32_t y) const;
    // The top edge of a row in unscaled units, below the caption strip: row 0 starts at 20, row 2
    // at 20 + 2 * kRowHeight.
    int32_t RowTop(int32_t r) const { return kStripHeight + easy_rows::kRowHeight * r; }

    lv2ui::UiRows rows;
    Display* display = nullptr;
    cairo_surface_t* surface = nullptr;   // the window's pixels, drawn here first
    GC gc = nullptr;
    // Its data pointer refers to the pixels of surface, so it is usable only while surface lives.
    // It is a plain member and is not released through Xlib, which would free cairo's memory.
    XImage image{};
    cairo_surface_t* rowPicture = nullptr;
    cairo_surface_t* knobPicture = nullptr;
    LV2UI_Touch* touch = nullptr;
    Atom stateAtom = 0;
    double scale = 1.0;
    // Used to build the rows when the host passes no usable float rate option.
    float sampleRate = 44100.0f;
    int32_t width = easy_rows::kRowsWidth;
    int32_t height = 0;
    // The row that the keys act on, kept as a valid index: clicks store only rows found by RowAt,
    // and Tab wraps around the row count.
    int32_t focus = 0;
    // The row whose slider is held by the left button, or -1. While it is set, the host has been
    // told that the port is grabbed, and the button release ends both.
    int32_t dragRow = -1;
    int32_t lastClickRow = -1;
    Time lastClickTime = 0;
    bool dirty = true;
    long frames = 0;   // drawn since the editor opened
    bool entryOpen = false;
    std::string entryText;
    std::string message;   // why the last typed value was refused
};

// Open can fail at several points, and the half-built editor is then destroyed here, so each
// member is tested first. The GC and the window go before the connection, because freeing them
// needs it.
Editor::~Editor() {
    if (surface != nullptr)
        cairo_surface_destroy(surface);
    if (rowPicture != nullptr)
        cairo_surface_destroy(rowPicture);
    if (knobPicture != nullptr)
        cairo_surface_destroy(knobPicture);
    if (display != nullptr) {
        if (gc != nullptr)
            XFreeGC(display, gc);
        if (window != 0)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
}

// The touch feature is picked up on its own, but scale and sample rate need both the URID map and
// the options, since option keys are integers that only the host's map can translate. Without
// either, the defaults stay.
void Editor::ReadOptions(const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<LV2_URID_Map*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_UI__touch) == 0)
            touch = static_cast<LV2UI_Touch*>((*f)->data);
    }
    if (map == nullptr || options == nullptr)
        return;
    const LV2_URID scaleKey = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID rateKey = map->map(map->handle, LV2_PARAMETERS__sampleRate);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    // The option list ends at an entry with key 0. Values of another type or size are passed over,
    // because the cast below reads exactly one float.
    for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
        if (o->type != floatType || o->size != sizeof(float) || o->value == nullptr)
            continue;
        // The value is checked before use, as the window size depends on the scale. A NaN fails
        // the comparisons, and an infinite rate is stopped by isfinite, so the defaults survive
        // both.
        const float v = *static_cast<const float*>(o->value);
        if (o->key == scaleKey && v >= 0.5f && v <= 8.0f)
            scale = v;
        else if (o->key == rateKey && v > 0.0f && std::isfinite(v))
            sampleRate = v;
    }
}

bool Editor::Open(const char* plugInUri, const char* bundle, Window parent,
                  const LV2_Feature* const* features) {
    // This has to run first: Build needs the sample rate, and the window size needs the scale.
    ReadOptions(features);
    // An editor without a parent window or without rows is refused before any X resource exists.
    // Later code relies on at least one row, for example for focus.
    if (parent == 0 || !rows.Build(plugInUri, sampleRate) || rows.Count() == 0)
        return false;
    const std::string dir = bundle != nullptr ? bundle : "";
    rowPicture = LoadBmp(dir + "/row140.bmp");
    knobPicture = LoadBmp(dir + "/knob141.bmp");
    if (rowPicture == nullptr || knobPicture == nullptr)
        return false;
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    height = kStripHeight + easy_rows::kRowHeight * rows.Count();
    // The layout is computed unscaled and rounded once to whole pixels: at scale 1.5, a length of
    // 301 gives 451.5 and becomes 452. The window, the cairo surface and the XImage all use these
    // same two numbers.
    const auto w = static_cast<unsigned>(std::lround(width * scale));
    const auto h = static_cast<unsigned>(std::lround(height * scale));
    window = XCreateSimpleWindow(display, parent, 0, 0, w, h, 0, 0,
                                 BlackPixel(display, DefaultScreen(display)));
    XSizeHints hints{};
    // Equal minimum, maximum and base sizes declare a fixed size. The drawing surface is created
    // once and never follows a resize.
    hints.flags = PMinSize | PMaxSize | PBaseSize;
    hints.min_width = hints.max_width = hints.base_width = static_cast<int>(w);
    hints.min_height = hints.max_height = hints.base_height = static_cast<int>(h);
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, ("Corvandelworks " + rows.EffectName()).c_str());
    // Only left-button motion is asked for, so moving the pointer without dragging causes no
    // events to work through.
    XSelectInput(display, window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                     KeyPressMask | StructureNotifyMask);
    stateAtom = XInternAtom(display, "_CORVANDEL_UI_STATE", False);
    // The image goes to the server as it is: a 24-bit true-colour visual
    // with 32-bit pixels, which is cairo's RGB24 layout.
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const int depth = DefaultDepth(display, DefaultScreen(display));
    surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h));
    // XPutImage below sends cairo's pixels unconverted, which needs this depth and red mask. On
    // another display the editor declines to open.
    if (depth != 24 || visual->red_mask != 0xff0000 ||
        cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return false;
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.format = ZPixmap;
    // The XImage shares cairo's buffer, so a finished frame needs no copy on the client side. The
    // row length must therefore come from cairo's stride and not be worked out from the width.
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(surface));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = cairo_image_surface_get_stride(surface);
    image.bits_per_pixel = 32;
    image.red_mask = visual->red_mask;
    image.green_mask = visual->green_mask;
    image.blue_mask = visual->blue_mask;
    if (XInitImage(&image) == 0)
        return false;
    gc = XCreateGC(display, window, 0, nullptr);
    XMapRaised(display, window);
    // Hosts that offer the resize feature are told the scaled pixel size, so they can fit their
    // own window around the child.
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, LV2_UI__resize) == 0) {
            auto* resize = static_cast<LV2UI_Resize*>((*f)->data);
            if (resize != nullptr && resize->ui_resize != nullptr)
                resize->ui_resize(resize->handle, static_cast<int>(w), static_cast<int>(h));
        }
    }
    // The state property exists before the first frame, with a frame count of 0.
    Publish();
    // The window exists and is mapped for the host once instantiate returns.
    XSync(display, False);
    return true;
}

// The echo is skipped only when row, port and value all match the drag. A different value for the
// dragged port, such as one from automation, is still taken over.
void Editor::PortEvent(uint32_t index, float value) {
    // A value the host echoes back while the user drags leaves the knob alone.
    for (int32_t r = 0; r < rows.Count(); ++r)
        if (rows.Rows()[static_cast<size_t>(r)].portIndex == index && r == dragRow &&
            rows.Rows()[static_cast<size_t>(r)].portValue == value)
            return;
    if (rows.PortChanged(index, value))
        dirty = true;
}

int32_t Editor::RowAt(int32_t y) const {
    const int32_t r = (y - kStripHeight) / easy_rows::kRowHeight;
    // The strip needs its own test, because integer division rounds towards zero: y = 19 gives -1
    // / kRowHeight = 0, which would count as row 0.
    return y >= kStripHeight && r < rows.Count() ? r : -1;
}

// The text is centred vertically on its box by the font's ascent and descent, not by the glyphs,
// so all labels share a baseline. With ascent 10 and descent 2 the baseline lies 4 below the
// middle. Right alignment subtracts the text's advance from the right edge. The font size stays
// set on cr afterwards.
void Editor::Text(cairo_t* cr, const char* text, const easy_rows::Box& box, double top, bool right,
                  double size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    cairo_font_extents_t f;
    cairo_font_extents(cr, &f);
    const double middle = top + (box.top + box.bottom) / 2.0;
    const double x = right ? box.right - e.x_advance : box.left;
    cairo_move_to(cr, x, middle + (f.ascent - f.descent) / 2.0);
    cairo_show_text(cr, text);
}

// The row picture goes down first and carries the slider's track; name, value and control are
// drawn over it. Nearest filtering keeps the pictures' pixels sharp when a scale is applied.
void Editor::DrawRow(cairo_t* cr, int32_t r) {
    UiRow& row = rows.Rows()[static_cast<size_t>(r)];
    const double top = RowTop(r);
    const double parts = top + easy_rows::kRowTop;
    cairo_set_source_surface(cr, rowPicture, 0, top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The name breaks at a blank when it is wider than its box, as the win32 display does.
    const std::string& name = row.info.name;
    cairo_set_font_size(cr, 11.0);
    cairo_text_extents_t e;
    cairo_text_extents(cr, name.c_str(), &e);
    const size_t blank = name.find(' ');
    // Only the first blank breaks the name; everything after it goes on the lower line, even if
    // that is still too wide. A name without a blank stays on one line.
    if (e.x_advance > easy_rows::kNameBox.right - easy_rows::kNameBox.left &&
        blank != std::string::npos) {
        const easy_rows::Box upper = {easy_rows::kNameBox.left, 0, easy_rows::kNameBox.right, 14};
        const easy_rows::Box lower = {easy_rows::kNameBox.left, 14, easy_rows::kNameBox.right, 28};
        Text(cr, name.substr(0, blank).c_str(), upper, parts, false, 11.0);
        Text(cr, name.substr(blank + 1).c_str(), lower, parts, false, 11.0);
    } else {
        Text(cr, name.c_str(), easy_rows::kNameBox, parts, false, 11.0);
    }
    if (entryOpen && r == focus) {
        // The open entry covers both the value and the unit box, and a bar at the end of the text
        // stands for the caret.
        const easy_rows::Box field = {easy_rows::kValueBox.left, easy_rows::kValueBox.top,
                                      easy_rows::kUnitBox.right, easy_rows::kUnitBox.bottom};
        cairo_rectangle(cr, field.left - 2, parts + field.top + 4, field.right - field.left + 4,
                        20);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        Text(cr, (entryText + "|").c_str(), field, parts, false, 11.0);
        cairo_set_source_rgb(cr, 1, 1, 1);
    } else {
        Text(cr, row.valueText, easy_rows::kValueBox, parts, true, 11.0);
        Text(cr, row.info.unit.c_str(), easy_rows::kUnitBox, parts, true, 11.0);
    }
    const double sliderLeft = easy_rows::kSliderX;
    const double sliderWidth = easy_rows::kSliderSource.right - easy_rows::kSliderSource.left;
    // The refusal takes the place of the control in the focused row until a click or a key outside
    // the entry clears the message.
    if (!message.empty() && r == focus) {
        cairo_set_source_rgb(cr, 1.0, 0.35, 0.3);
        const easy_rows::Box area = {easy_rows::kSliderX + 4, 0, easy_rows::kSliderSource.right,
                                     28};
        Text(cr, ("Refused: " + message).c_str(), area, parts, false, 11.0);
    } else if (row.kind == RowKind::Slider) {
        const SliderRect knob = row.slider.KnobAt();
        cairo_set_source_surface(cr, knobPicture, sliderLeft + knob.left, parts + knob.top);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
    } else {
        // Switches and choices: one button per state, the current one lit,
        // on the row's ground instead of the slider's track.
        const int32_t count = rows.LastPosition(r) + 1;
        const double w = sliderWidth / count;
        cairo_set_source_rgb(cr, 0x16 / 255.0, 0x16 / 255.0,
                             0x1c / 255.0);   // the row picture's ground
        cairo_rectangle(cr, sliderLeft, parts, sliderWidth, easy_rows::kDisplayHeight);
        cairo_fill(cr);
        for (int32_t i = 0; i < count; ++i) {
            const double x = sliderLeft + w * i;
            cairo_rectangle(cr, x + 2, parts + 4, w - 4, 20);
            if (i == row.slider.position)
                cairo_set_source_rgb(cr, 0.27, 0.55, 0.94);
            else
                cairo_set_source_rgb(cr, 0.16, 0.17, 0.2);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            const char* label = row.kind == RowKind::Switch ? (i == 0 ? "Off" : "On")
                                                            : rows.ChoiceLabel(r, i);
            // A label wider than its button gets a smaller font, not a clipped end.
            cairo_set_font_size(cr, 11.0);
            cairo_text_extents(cr, label, &e);
            // The label gets the button's width less 6. In a button 60 wide, a label of 81 is
            // drawn at 11 * 54 / 81, about 7.3. It is measured again afterwards, since the
            // centring below needs the width at the new size.
            const double size = e.x_advance > w - 6 ? 11.0 * (w - 6) / e.x_advance : 11.0;
            cairo_set_font_size(cr, size);
            cairo_text_extents(cr, label, &e);
            const easy_rows::Box box = {static_cast<int32_t>(x + (w - e.x_advance) / 2), 0,
                                        static_cast<int32_t>(x + w), 28};
            Text(cr, label, box, parts, false, size);
        }
    }
    if (r == focus) {
        cairo_set_source_rgb(cr, 0.45, 0.7, 1.0);
        cairo_set_line_width(cr, 1.0);
        // The half-unit offsets put a line of width 1 on pixel centres at scale 1, so the focus
        // frame is not smeared over two pixels.
        cairo_rectangle(cr, 1.5, top + 0.5, easy_rows::kRowsWidth - 3, easy_rows::kRowHeight - 1);
        cairo_stroke(cr);
    }
}

void Editor::Draw() {
    cairo_t* cr = cairo_create(surface);
    // The frame is composed in a group and then painted on the surface in one step. Popping the
    // group also restores the state from before the push, so the scale applies to the contents
    // only and the result isn't scaled twice.
    cairo_push_group(cr);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 1, 1, 1);
    const easy_rows::Box caption = {6, 0, width, kStripHeight};
    Text(cr, rows.EffectName().c_str(), caption, 0, false, 12.0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (int32_t r = 0; r < rows.Count(); ++r)
        DrawRow(cr, r);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Pending drawing must reach the buffer before XPutImage reads it directly.
    cairo_surface_flush(surface);
    XPutImage(display, window, gc, &image, 0, 0, 0, 0, static_cast<unsigned>(image.width),
              static_cast<unsigned>(image.height));
    // The frame is on the server before the state says it is drawn.
    XSync(display, False);
    dirty = false;
    ++frames;
    Publish();
}

// What the editor shows, on its window for tests and tools: frames drawn,
// focus, entry and one "symbol port-value position value-text" line per row.
void Editor::Publish() {
    std::string state = "frames " + std::to_string(frames) + "\nfocus " + std::to_string(focus) +
                        "\nentry " + (entryOpen ? entryText : "-") + "\nrefused " +
                        (message.empty() ? "-" : message) + "\n";
    char line[160];
    for (int32_t r = 0; r < rows.Count(); ++r) {
        const UiRow& row = rows.Rows()[static_cast<size_t>(r)];
        std::snprintf(line, sizeof line, "%s %g %d %s\n", row.port->symbol.c_str(),
                      static_cast<double>(row.portValue), row.slider.position, row.valueText);
        state += line;
    }
    // The property is replaced as a whole, so a reader gets one complete state and not a mixture
    // of two. The length is passed without a closing zero byte.
    XChangeProperty(display, window, stateAtom, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state.data()),
                    static_cast<int>(state.size()));
}

void Editor::Send(int32_t r, float value) {
    // Format 0 is LV2's plain protocol for control ports: one float and no atom type. The
    // PortEvent entry point accepts the same form.
    if (write != nullptr)
        write(controller, rows.Rows()[static_cast<size_t>(r)].portIndex, sizeof value, 0, &value);
}

void Editor::Touch(int32_t r, bool grabbed) {
    if (touch != nullptr && touch->touch != nullptr)
        touch->touch(touch->handle, rows.Rows()[static_cast<size_t>(r)].portIndex, grabbed);
}

// For changes made in one step, by key or button. UserSet decides whether there is anything to
// send; if not, the host sees neither a touch nor a write. Otherwise the write sits between grab
// and release, so the host can record it as one gesture.
void Editor::SetByUser(int32_t r, int32_t position, bool gesture) {
    float value = 0.0f;
    if (!rows.UserSet(r, position, &value))
        return;
    if (gesture)
        Touch(r, true);
    Send(r, value);
    if (gesture)
        Touch(r, false);
    dirty = true;
}

void Editor::Press(const XButtonEvent& event) {
    const auto x = static_cast<int32_t>(event.x / scale);
    const auto y = static_cast<int32_t>(event.y / scale);
    const int32_t r = RowAt(y);
    // The window is a child of the host's, so it takes the keyboard focus on a click; otherwise
    // key presses could stay with the host. This happens for all buttons, even outside the rows.
    XSetInputFocus(display, window, RevertToParent, event.time);
    if (r < 0 || event.button != Button1)
        return;
    // lastClickRow starts at -1 and r is at least 0 here, so the first click can't count as a
    // double. Two quick clicks on different rows don't count either.
    const bool twice = r == lastClickRow && event.time - lastClickTime < kDoubleClickMs;
    lastClickRow = r;
    lastClickTime = event.time;
    if (r != focus || entryOpen)
        entryOpen = false;
    focus = r;
    message.clear();
    dirty = true;
    UiRow& row = rows.Rows()[static_cast<size_t>(r)];
    const int32_t sx = x - easy_rows::kSliderX;
    const int32_t sy = y - RowTop(r) - easy_rows::kRowTop;
    // Left of the slider lie the name and the value. A single click there only moves the focus; a
    // double click opens the entry with the current text, unless the row's noEntry is 1.
    if (sx < 0) {
        if (twice) {
            entryOpen = row.info.noEntry != 1;
            entryText = rows.EntryText(r);
        }
        return;
    }
    if (row.kind != RowKind::Slider) {
        const int32_t count = rows.LastPosition(r) + 1;
        // The click position picks the state by proportion: with 3 states, a click halfway across
        // gives 3 / 2 = 1 in integer division, the middle button.
        SetByUser(r, sx * count / (easy_rows::kSliderSource.right - easy_rows::kSliderSource.left),
                  true);
        return;
    }
    // The slider model decides whether the press takes hold. If it doesn't, dragRow stays -1, and
    // the motion and release that follow are ignored.
    if (!row.slider.Press(sx, sy, kLeftButtonFlag, (event.state & ControlMask) != 0))
        return;
    dragRow = r;
    // The grab is reported before the first value and is ended only by the button release, so the
    // whole drag is one gesture for the host.
    Touch(r, true);
    float value = 0.0f;
    if (rows.UserSet(r, row.slider.position, &value))
        Send(r, value);
}

void Editor::Key(XKeyEvent& event) {
    char typed[16] = {};
    KeySym key = 0;
    const int n = XLookupString(&event, typed, sizeof typed - 1, &key, nullptr);
    // Tab below divides by the row count, so an empty list has to leave here.
    if (rows.Count() == 0)
        return;
    dirty = true;
    // An open entry swallows all keys, so Tab and the arrows don't move focus or value while text
    // is being typed. Escape drops the text without sending anything.
    if (entryOpen) {
        if (key == XK_Escape) {
            entryOpen = false;
        } else if (key == XK_Return || key == XK_KP_Enter) {
            float value = 0.0f;
            std::string why;
            if (rows.Entered(focus, entryText.c_str(), &value, &why)) {
                Touch(focus, true);
                Send(focus, value);
                Touch(focus, false);
                entryOpen = false;
                message.clear();
            } else {
                // A refused value leaves the entry open with its text, so the user can correct it.
                message = why;
            }
        } else if (key == XK_BackSpace) {
            if (!entryText.empty())
                entryText.pop_back();
        } else if (n > 0 && static_cast<unsigned char>(typed[0]) >= 0x20 &&
                   entryText.size() < static_cast<size_t>(kEnteredTextLimit)) {
            entryText.append(typed, static_cast<size_t>(n));
        }
        return;
    }
    message.clear();
    const int32_t position = rows.Position(focus);
    switch (key) {
    case XK_Tab: focus = (focus + 1) % rows.Count(); break;
    // Adding the count first keeps the remainder from going negative: with 4 rows, going back from
    // row 0 gives (0 + 4 - 1) % 4 = 3.
    case XK_ISO_Left_Tab: focus = (focus + rows.Count() - 1) % rows.Count(); break;
    case XK_Right:
    case XK_Up: SetByUser(focus, position + 1, true); break;
    case XK_Left:
    case XK_Down: SetByUser(focus, position - 1, true); break;
    case XK_Page_Up: SetByUser(focus, position + kPageStep, true); break;
    case XK_Page_Down: SetByUser(focus, position - kPageStep, true); break;
    case XK_Return:
    case XK_KP_Enter:
        entryOpen = rows.Rows()[static_cast<size_t>(focus)].info.noEntry != 1;
        entryText = rows.EntryText(focus);
        break;
    default: break;
    }
}

void Editor::Handle(XEvent& event) {
    switch (event.type) {
    case Expose: dirty = true; break;
    case ButtonPress: Press(event.xbutton); break;
    case MotionNotify:
        if (dragRow >= 0) {
            UiRow& row = rows.Rows()[static_cast<size_t>(dragRow)];
            const auto x = static_cast<int32_t>(event.xmotion.x / scale) - easy_rows::kSliderX;
            const auto y = static_cast<int32_t>(event.xmotion.y / scale) - RowTop(dragRow) -
                           easy_rows::kRowTop;
            float value = 0.0f;
            // UserSet runs only if the model reports Notify, so other moves send nothing. The row
            // is still redrawn, since the knob may have moved.
            if (row.slider.Drag(x, y, kLeftButtonFlag, true,
                                (event.xmotion.state & ControlMask) != 0) ==
                    SliderModel::Move::Notify &&
                rows.UserSet(dragRow, row.slider.position, &value))
                Send(dragRow, value);
            dirty = true;
        }
        break;
    case ButtonRelease:
        if (dragRow >= 0 && event.xbutton.button == Button1) {
            UiRow& row = rows.Rows()[static_cast<size_t>(dragRow)];
            row.slider.Release();
            // The first move after a press is silent, as on win32; the port
            // still gets where the knob was left.
            float value = 0.0f;
            if (rows.UserSet(dragRow, row.slider.position, &value))
                Send(dragRow, value);
            // The release is reported after the last value, which keeps that value inside the
            // gesture.
            Touch(dragRow, false);
            dragRow = -1;
            dirty = true;
        }
        break;
    case KeyPress: Key(event.xkey); break;
    default: break;
    }
}

int Editor::Idle() {
    // The queue is emptied before drawing, so a burst of motion or expose events costs one frame
    // per call. The result 0 tells the host that the editor is still open.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        Handle(event);
    }
    if (dirty)
        Draw();
    XFlush(display);
    return 0;
}

// --- the LV2 UI entry points --------------------------------------------------

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* plugInUri, const char* bundle,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) noexcept {
    Window parent = 0;
    // The feature's data is the window id itself stored in a pointer, not the address of one. The
    // widget is handed back below in the same way.
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, LV2_UI__parent) == 0)
            parent = static_cast<Window>(reinterpret_cast<uintptr_t>((*f)->data));
    try {
        auto editor = std::make_unique<Editor>();
        editor->write = write;
        editor->controller = controller;
        // If Open fails or throws, the unique_ptr destroys the editor with whatever it had
        // acquired. After release the host owns it, and Cleanup deletes it.
        if (!editor->Open(plugInUri, bundle, parent, features))
            return nullptr;
        if (widget != nullptr)
            *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(editor->window));
        return editor.release();
    } catch (...) {
        return nullptr;
    }
}

void Cleanup(LV2UI_Handle handle) noexcept { delete static_cast<Editor*>(handle); }

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) noexcept {
    // Only plain float values are taken; anything in another format or size is dropped before the
    // buffer is read.
    if (handle != nullptr && format == 0 && size == sizeof(float) && buffer != nullptr)
        static_cast<Editor*>(handle)->PortEvent(port, *static_cast<const float*>(buffer));
}

int IdleCall(LV2UI_Handle handle) noexcept {
    // A null handle answers 1, which in the idle interface means that the UI is closed and need
    // not be called again.
    return handle != nullptr ? static_cast<Editor*>(handle)->Idle() : 1;
}

const LV2UI_Idle_Interface kIdle = {IdleCall};

// The idle interface is the one extension on offer, and the editor depends on it: events are
// handled and frames drawn only from Idle.
const void* ExtensionData(const char* uri) noexcept {
    return uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, Instantiate, Cleanup, PortEvent, ExtensionData};

}   // namespace

// A single descriptor serves all the plug-ins; Instantiate learns from the plug-in URI which rows
// to build. Null for any other index ends the host's enumeration.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
