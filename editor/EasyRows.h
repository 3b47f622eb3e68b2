// EasyRows: what the generic editor's rows are, without a window. Which
// parameters get a row, what a row reads from the set, where its parts lie
// and the value text it shows. KEasyUI draws these rows with Win32 controls,
// the LV2 X11 editor with cairo; both read the rules from here, so the two
// cannot drift apart. Only the public header is used.
#pragma once

#include "CommonCorvandelworks.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace easy_rows {

constexpr int32_t kMaxRows = 100;
constexpr int32_t kRowHeight = 33;
constexpr int32_t kRowsWidth = 349;
constexpr int32_t kRowTextSize = 40;
constexpr int32_t kRowTop = 2;   // the row's parts start this far below its top
constexpr int32_t kDisplayHeight = 28;

struct Box {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Within a row, x from the rows' left edge and y from kRowTop.
constexpr Box kNameBox = {5, 0, 80, kDisplayHeight};
constexpr Box kValueBox = {83, 0, 164, kDisplayHeight / 2};
constexpr Box kUnitBox = {83, kDisplayHeight / 2, 164, kDisplayHeight};
constexpr int32_t kSliderX = 168;
// The slider shows this part of the row picture, so it is 180 x 28 pixels.
constexpr Box kSliderSource = {168, 2, 348, 30};

enum class UnitKind { None, Hertz, KiloHertz, Percent };

// The kind VcDisplayScale gives the unit: a factor that follows the rate is
// hertz (1 per hertz) or kilohertz; a fixed factor of 100 is percent.
inline UnitKind UnitKindOf(const std::string& unit) {
    const double fixed = VcDisplayScale(unit.c_str(), 0.0);
    if (fixed == 0.0)
        return VcDisplayScale(unit.c_str(), 1.0) == 1.0 ? UnitKind::Hertz : UnitKind::KiloHertz;
    return fixed == 1.0 ? UnitKind::None : UnitKind::Percent;
}

inline bool IsEditableKind(int32_t kind) {
    return kind == VC_PARAM_NUMBER_1 || kind == VC_PARAM_NUMBER || kind == VC_PARAM_TEXT;
}

// "%d" of the value truncated toward zero; values no int holds saturate.
inline int32_t TruncatedInt(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// What a row reads from the set.
struct RowInfo {
    int32_t kind = 0;
    int32_t noEntry = 0;   // 1: a double click opens no value entry
    int32_t param = 0;     // index in the set
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    std::string name;
    std::string unit;
};

// The info record a row scan starts with. One record serves the whole scan:
// a set that leaves a word unwritten leaves the previous parameter's value in it.
inline ParamInfo FirstInfo() {
    ParamInfo info{};
    info.kind = VC_PARAM_NUMBER;
    info.minimum = 0.0f;
    info.maximum = 1.0f;
    info.step = 1.0f;
    info.unit = "";
    return info;
}

// Parameter i of `set` as a row; false when it gets none (not a user
// parameter, or a kind the editor cannot show).
inline bool ReadRow(OpcodesInterface* set, int32_t i, ParamInfo* info, RowInfo* row) {
    if (set->isUserParameter == nullptr || !set->isUserParameter(set, i))
        return false;
    if (set->info != nullptr)
        set->info(set, i, info);
    if (!IsEditableKind(info->kind))
        return false;
    row->noEntry = info->untouched;
    row->kind = info->kind;
    row->minimum = info->minimum;
    row->maximum = info->maximum;
    row->step = info->step;
    row->value = set->getValue != nullptr ? set->getValue(set, i) : 0.0f;
    row->param = i;
    const char* paramName = set->paramName != nullptr ? set->paramName(set, i) : nullptr;
    row->name = paramName != nullptr ? paramName : "";
    row->unit = info->unit != nullptr ? info->unit : "";
    return true;
}

// The value in the units the row shows (VcDisplayScale), in float as the
// editor has always computed it: a rate-relative unit multiplies by the rate
// first, then by the factor per hertz.
inline float ShownValue(float stored, const std::string& unit, float sampleRate) {
    const float factor = static_cast<float>(VcDisplayScale(unit.c_str(), 1.0));
    if (VcDisplayScale(unit.c_str(), 0.0) == 0.0)
        return stored * sampleRate * factor;
    return factor == 1.0f ? stored : stored * factor;
}

// The value text of a number row (kinds 1 and 2) of `value`.
inline void NumberText(const RowInfo& row, float value, float sampleRate, char* text) {
    if (row.kind == VC_PARAM_NUMBER_1) {
        std::snprintf(text, kRowTextSize, "%d", TruncatedInt(value));
        return;
    }
    const float shown = ShownValue(value, row.unit, sampleRate);
    std::snprintf(text, kRowTextSize, "%.2f", static_cast<double>(shown));
}

// The row's value text from `set` (kRowTextSize bytes): a kind-5 row's comes
// from the set's value-text entry, a number's from its value, which the row
// takes over. Without a set the row keeps what it had.
inline void ValueText(OpcodesInterface* set, RowInfo& row, float sampleRate, char* text) {
    if (row.kind == VC_PARAM_TEXT) {
        if (set != nullptr && set->valueText != nullptr)
            set->valueText(set, row.param, text, kRowTextSize);
        text[kRowTextSize - 1] = '\0';
        return;
    }
    if (set != nullptr)
        row.value = set->getValue(set, row.param);
    NumberText(row, row.value, sampleRate, text);
}

// The value the value-entry dialog starts with, in the units it takes: a
// hertz row's stored value as it is.
inline float EntryShownValue(const RowInfo& row, float sampleRate) {
    if (UnitKindOf(row.unit) == UnitKind::Hertz)
        return row.value;
    return ShownValue(row.value, row.unit, sampleRate);
}

// A number typed into the value entry, in the row's units, as the stored
// value: limited to the row's range; false when it has no finite stored value.
inline bool EnteredToStored(const RowInfo& row, float entered, float sampleRate, float* stored) {
    const UnitKind unit = UnitKindOf(row.unit);
    // The inverse factor rounded once from double, so it is the float the
    // editor always used (1000 per kilohertz, 0.01 per percent).
    const float inverse = static_cast<float>(1.0 / VcDisplayScale(row.unit.c_str(), 1.0));
    if (unit == UnitKind::KiloHertz) {
        if (!(sampleRate > 0.0f))   // no rate yet: a kHz row has no stored value
            return false;
        entered = entered / sampleRate * inverse;
    } else if (unit == UnitKind::Percent)
        entered *= inverse;
    if (!std::isfinite(entered))
        return false;
    if (entered < row.minimum)
        entered = row.minimum;
    if (entered > row.maximum)
        entered = row.maximum;
    *stored = entered;
    return true;
}

}   // namespace easy_rows
