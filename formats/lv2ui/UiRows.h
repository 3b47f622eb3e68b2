// UiRows: the LV2 editor's rows without a window. Built from the plug-in's
// ports and a parameter set of the module's own, so every text a row shows is
// the module's (the set's value-text entry or the editor's shared number
// text). Port values come in and go out in the ports' display units.
#pragma once

#include "common/PortLayout.h"
#include "controls/SliderModel.h"
#include "editor/EasyRows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lv2ui {

enum class RowKind { Slider, Switch, Choices };

struct UiRow {
    easy_rows::RowInfo info;
    const formats::ControlPort* port = nullptr;
    uint32_t portIndex = 0;
    RowKind kind = RowKind::Slider;
    SliderModel slider;
    float portValue = 0.0f;   // what the host last heard or said
    char valueText[easy_rows::kRowTextSize] = {};
};

class UiRows {
public:
    // Knob picture size for the slider model.
    static constexpr int32_t kKnobWidth = 11;
    static constexpr int32_t kKnobHeight = 24;

    // Rows for the plug-in whose URI is `uri`; false when it is none of ours.
    bool Build(const char* uri, float sampleRate);
    ~UiRows();

    const std::string& EffectName() const { return effect; }
    std::vector<UiRow>& Rows() { return rows; }
    int32_t Count() const { return static_cast<int32_t>(rows.size()); }

    // The host says port `index` holds `value`: the row follows. False for a
    // port no row has or a value that is no number.
    bool PortChanged(uint32_t index, float value);
    // The user put row r's slider at `position`, picked choice `position` or
    // set the switch to it: answers whether the port value changed, with the new one.
    bool UserSet(int32_t r, int32_t position, float* portValue);
    // A number typed in row r's shown units; false with *why set when refused.
    bool Entered(int32_t r, const char* text, float* portValue, std::string* why);
    // The text the value entry starts with.
    std::string EntryText(int32_t r) const;
    // Positions a row's control has (sliders 0..100, choices 0..n-1, switches 0..1).
    int32_t LastPosition(int32_t r) const;
    int32_t Position(int32_t r) const;
    const char* ChoiceLabel(int32_t r, int32_t i) const;

private:
    void Refresh(UiRow& row);

    formats::PortLayout layout;
    OpcodesInterface* set = nullptr;
    std::vector<UiRow> rows;
    std::string effect;
    float rate = 44100.0f;
};

}   // namespace lv2ui
