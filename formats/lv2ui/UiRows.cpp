/*
 * Turns one plug-in's control ports into editor rows and keeps each row's control position and
 * text in step with its port value. Build comes first: it creates the parameter set and the rows
 * that the other methods work on. Host values, control moves and typed numbers all end in
 * PortChanged, which writes the set, records the clamped port value and refreshes the row.
 */
#include "lv2ui/UiRows.h"

#include "editor/EnteredNumber.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace lv2ui {

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}   // namespace

UiRows::~UiRows() {
    if (set != nullptr && set->release != nullptr)
        set->release(set);
}

bool UiRows::Build(const char* uri, float sampleRate) {
    // One build per object: the destructor releases a single set, and the rows hold pointers into
    // the layout.
    if (uri == nullptr || set != nullptr)
        return false;
    // Zero, negative, infinite or NaN rates keep the default of 44100.
    if (sampleRate > 0.0f && std::isfinite(sampleRate))
        rate = sampleRate;
    const formats::PlugInRow* found = nullptr;
    for (int32_t i = 0; i < formats::PlugInCount(); ++i) {
        const formats::PlugInRow& row = formats::PlugInRows()[i];
        if (std::string(formats::kUriBase) + row.slug == uri)
            found = &row;
    }
    std::string error;
    if (found == nullptr || !formats::DescribePlugIn(*found, VcGetCreatorOfPlugIn, &layout, &error))
        return false;
    set = layout.parameterFactory();
    if (set == nullptr)
        return false;
    effect = found->effect;
    // Written before the loop below, so the rows are read from a set that already holds the fixed
    // value.
    if (layout.fixedParameter >= 0)
        set->setValue(set, layout.fixedParameter, layout.fixedStored);
    // The rows the generic editor shows, of the parameters this form offers.
    ParamInfo info = easy_rows::FirstInfo();
    // One info is handed to each ReadRow call in turn, including those for parameters that turn
    // out to have no port and so get no row.
    for (int32_t i = 0; i < set->parameterCount && Count() < easy_rows::kMaxRows; ++i) {
        easy_rows::RowInfo read;
        if (!easy_rows::ReadRow(set, i, &info, &read))
            continue;
        for (size_t c = 0; c < layout.controls.size(); ++c) {
            if (layout.controls[c].parameter != i)
                continue;
            UiRow row;
            row.info = read;
            row.port = &layout.controls[c];
            // Port numbers count on from the first control port: with FirstControl() at 2, control
            // 3 is port 5.
            row.portIndex = static_cast<uint32_t>(layout.FirstControl()) + static_cast<uint32_t>(c);
            // Choices win over the toggled flag when a port has both.
            row.kind = !row.port->choices.empty()
                           ? RowKind::Choices
                           : (row.port->toggled ? RowKind::Switch : RowKind::Slider);
            row.slider.Layout(easy_rows::kSliderSource.right - easy_rows::kSliderSource.left,
                              easy_rows::kSliderSource.bottom - easy_rows::kSliderSource.top,
                              kKnobWidth, kKnobHeight);
            rows.push_back(std::move(row));
        }
    }
    // The layout's controls hold still from here: the rows point into them.
    for (UiRow& row : rows)
        PortChanged(row.portIndex, row.port->defaultValue);
    return true;
}

void UiRows::Refresh(UiRow& row) {
    // Comes before the knob is placed: this call gets both the set and row.info, and the knob uses
    // row.info.value.
    easy_rows::ValueText(set, row.info, rate, row.valueText);
    if (row.kind == RowKind::Slider) {
        const float span = row.info.maximum - row.info.minimum;
        // A value of 10 in -20..20 gives 30 / 40 = 0.75; an empty range gives 0 instead of
        // dividing by zero.
        row.slider.Show(span != 0.0f ? (row.info.value - row.info.minimum) / span : 0.0f, nullptr);
    } else {
        // The index comes from the row's address, so the row must be an element of rows, not a
        // copy.
        const float last =
            static_cast<float>(LastPosition(static_cast<int32_t>(&row - rows.data())));
        row.slider.position =
            static_cast<int32_t>(Clamp(std::floor(row.portValue + 0.5f), 0.0f, last));
    }
}

bool UiRows::PortChanged(uint32_t index, float value) {
    for (UiRow& row : rows) {
        float stored = 0.0f;
        if (row.portIndex != index)
            continue;
        // A value beyond the port's range is shown as its end, as the plug-in takes it.
        if (!std::isfinite(value) ||
            !row.port->ToStored(Clamp(value, row.port->minimum, row.port->maximum), &stored))
            return false;
        // Refusals return before this point, so they leave the set, the port value and the slider
        // untouched. The set is written before Refresh, which makes the text from it.
        set->setValue(set, row.info.param, stored);
        row.portValue = Clamp(value, row.port->minimum, row.port->maximum);
        Refresh(row);
        return true;
    }
    return false;
}

// The row index is not checked here, nor in Position, ChoiceLabel and EntryText: callers must pass
// 0 to Count() - 1.
int32_t UiRows::LastPosition(int32_t r) const {
    const UiRow& row = rows[static_cast<size_t>(r)];
    switch (row.kind) {
    case RowKind::Choices: return static_cast<int32_t>(row.port->choices.size()) - 1;
    case RowKind::Switch: return 1;
    case RowKind::Slider: break;
    }
    return row.slider.stepCount;
}

int32_t UiRows::Position(int32_t r) const { return rows[static_cast<size_t>(r)].slider.position; }

// The returned label belongs to the layout, so it must not outlive this object.
const char* UiRows::ChoiceLabel(int32_t r, int32_t i) const {
    const UiRow& row = rows[static_cast<size_t>(r)];
    if (i < 0 || static_cast<size_t>(i) >= row.port->choices.size())
        return "";
    return row.port->choices[static_cast<size_t>(i)].label.c_str();
}

bool UiRows::UserSet(int32_t r, int32_t position, float* portValue) {
    if (r < 0 || r >= Count())
        return false;
    UiRow& row = rows[static_cast<size_t>(r)];
    const int32_t last = LastPosition(r);
    position = position < 0 ? 0 : (position > last ? last : position);
    float value = static_cast<float>(position);
    if (row.kind == RowKind::Slider) {
        // As the win32 editor turns a slider position into a value.
        const float fraction = row.slider.ValueOf(position);
        const float stored = row.info.minimum + fraction * (row.info.maximum - row.info.minimum);
        // Stored to display units: a fraction of 0.25 in a stored range of 0..1 with scale 100
        // gives 25.
        value = static_cast<float>(static_cast<double>(stored) * row.port->scale);
    }
    const float before = row.portValue;
    PortChanged(row.portIndex, value);
    // PortChanged has just placed the knob from the value, and that round trip may round to a
    // neighbouring step.
    if (row.kind == RowKind::Slider)
        row.slider.position = position;   // the knob stays where it was put
    *portValue = row.portValue;
    // Compares values after clamping, so a move that ends on the same port value answers false.
    return row.portValue != before;
}

std::string UiRows::EntryText(int32_t r) const {
    const UiRow& row = rows[static_cast<size_t>(r)];
    char text[easy_rows::kRowTextSize + 64];
    std::snprintf(text, sizeof text, "%g %s",
                  static_cast<double>(easy_rows::EntryShownValue(row.info, rate)),
                  row.info.unit.c_str());
    return text;
}

bool UiRows::Entered(int32_t r, const char* text, float* portValue, std::string* why) {
    if (r < 0 || r >= Count()) {
        *why = "no such row";
        return false;
    }
    UiRow& row = rows[static_cast<size_t>(r)];
    float entered = 0.0f;
    float stored = 0.0f;
    if (row.info.noEntry == 1) {
        *why = "this value cannot be typed";
        return false;
    }
    if (!ParseEnteredNumber(text, std::strlen(text), &entered)) {
        *why = "not a number";
        return false;
    }
    // The typed number goes from shown to stored units here, then to the port's own units below.
    if (!easy_rows::EnteredToStored(row.info, entered, rate, &stored)) {
        *why = "no value in these units";
        return false;
    }
    float value = 0.0f;
    if (row.kind == RowKind::Choices) {
        size_t best = 0;
        // The nearest stored value wins and a tie goes to the later choice: 0.25 between 0 and 0.5
        // picks the 0.5. The port takes the choice's index, not its stored value.
        for (size_t i = 1; i < row.port->choices.size(); ++i)
            if (std::fabs(row.port->choices[i].stored - stored) <=
                std::fabs(row.port->choices[best].stored - stored))
                best = i;
        value = static_cast<float>(best);
    } else if (row.kind == RowKind::Switch) {
        value = stored > 0.0f ? 1.0f : 0.0f;
    } else {
        value = static_cast<float>(static_cast<double>(stored) * row.port->scale);
    }
    // A number beyond the port's range is clamped here rather than refused, so the caller gets the
    // value really set.
    PortChanged(row.portIndex, value);
    *portValue = row.portValue;
    return true;
}

}   // namespace lv2ui
