// SliderModel: what a WSlider does with the mouse, without a window. Geometry
// (a horizontal or upright track and its knob), the position among 101
// (stepCount + 1), the value a position stands for, and the press, drag and
// release rules: a press on either half of the knob steps it, a press elsewhere
// on the track jumps there, a drag follows the mouse. WSlider paints what the
// model says and forwards the mouse to it; being free of any system header,
// the model is tested as a plain table in both builds.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

struct SliderRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class SliderModel {
public:
    // What a move asks of the window.
    enum class Move {
        Ignored,   // no drag under way, or not a plain left-button drag
        Silent,    // the first move after a press: the knob follows, nobody is told
        Notify,    // the knob follows and the parent hears of it (even without a change)
    };

    // A `width` x `height` window and a `knobW` x `knobH` knob picture. A window
    // taller than wide stands upright: position 0 at the bottom, the knob cut
    // to its middle `verticalKnobWidth` columns when that is not 0.
    void Layout(int32_t width, int32_t height, int32_t knobW, int32_t knobH) {
        vertical = width < height ? 1 : 0;
        if (vertical) {
            trackAlong = height;
            trackAcross = width;
            knobAlong = knobH;
            knobAcross = verticalKnobWidth != 0 ? verticalKnobWidth : knobW;
            if (verticalKnobWidth != 0)
                knobSourceX = (knobW - verticalKnobWidth) / 2;
            knobX = (width - knobAcross) / 2;
            knobY = 0;
            knobRect = SliderRect{knobX, height - knobH, knobX + knobW, height};
        } else {
            trackAlong = width;
            trackAcross = height;
            knobAlong = knobW;
            knobAcross = knobH;
            knobX = 0;
            knobY = (height - knobH) / 2;
            knobRect = SliderRect{0, knobY, knobW, knobY + knobH};
        }
        travel = trackAlong - knobAlong;
        pixelsPerStep = static_cast<float>(travel) / static_cast<float>(stepCount);
        knobWidth = knobW;
        knobHeight = knobH;
        this->width = width;
        this->height = height;
    }

    // The knob corner (knobX, knobY) from `position`.
    void PlaceKnob() {
        const int32_t offset = KnobOffset();
        if (vertical)
            knobY = travel - offset;
        else
            knobX = offset;
    }

    // The knob at the current position, slider coordinates.
    SliderRect KnobAt() const {
        int32_t left = knobX;
        int32_t top = knobY;
        if (vertical)
            top = travel - KnobOffset();
        else
            left = KnobOffset();
        return SliderRect{left, top, left + knobWidth, top + knobHeight};
    }

    // The position whose knob centre lies under a mouse coordinate along the track.
    int32_t PositionAt(int32_t along) const {
        const int32_t half = knobAlong / 2;
        int32_t p = along - half;
        if (along <= half)
            p = 0;
        else if (along >= trackAlong - half)
            p = travel;
        if (vertical)
            p = travel - p;
        // A track no longer than the knob has nowhere to go.
        if (!(pixelsPerStep > 0.0f))
            return 0;
        const int32_t atPosition =
            static_cast<int32_t>(static_cast<float>(p) / pixelsPerStep + 0.499f);
        return atPosition < 0 ? 0 : (atPosition > stepCount ? stepCount : atPosition);
    }

    int32_t NearestPosition(float value) const {
        if (HasTable()) {
            if (value > valueTable[stepCount])
                return stepCount;
            if (!(value > valueTable[0]))
                return 0;
            int32_t i = 1;
            while (i < stepCount && valueTable[i] < value)
                ++i;
            // A tie goes to the upper entry.
            return value - valueTable[i - 1] < valueTable[i] - value ? i - 1 : i;
        }
        const float scaled = value * static_cast<float>(stepCount);
        if (!(scaled > 0.0f))   // also NaN
            return 0;
        if (scaled > static_cast<float>(stepCount))
            return stepCount;
        return static_cast<int32_t>(std::lround(scaled));
    }

    float ValueOf(int32_t atPosition) const {
        if (HasTable())
            return valueTable[atPosition];
        return (static_cast<float>(atPosition) / static_cast<float>(stepCount) + valueOffset) *
               valueScale;
    }
    float Value() const { return ValueOf(position); }

    // A value shown from outside, limited to the slider's range; answers the
    // limited value and whether the position changed.
    float Show(float value, bool* changed) {
        float v = 0.0f;
        if (HasTable()) {
            v = value < valueTable[0]
                    ? valueTable[0]
                    : (value > valueTable[stepCount] ? valueTable[stepCount] : value);
        } else {
            v = value / valueScale - valueOffset;
            v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        }
        const int32_t nearest = NearestPosition(v);
        if (changed != nullptr)
            *changed = nearest != position;
        position = nearest;
        PlaceKnob();
        return v;
    }

    // A left press at (x, y). False when it lies outside the window: nothing
    // happens. Otherwise the knob steps or jumps (nothing with `control`) and a
    // drag begins. `keyFlags` are the mouse message's; a step needs one of
    // them in `stepMask`.
    bool Press(int32_t x, int32_t y, int32_t keyFlags, bool control) {
        mouseX = x;
        mouseY = y;
        if (x < 0 || x > width || y < 0 || y > height)
            return false;
        knobRect = KnobAt();
        if (!control) {
            const bool stepAllowed = (stepMask & keyFlags) != 0;
            bool onIncreasing = false;
            bool onDecreasing = false;
            if (vertical) {
                const bool across = x >= 0 && x <= width;
                onIncreasing = across && y >= knobRect.top && y <= knobRect.bottom - knobHeight / 2;
                onDecreasing = across && y >= knobRect.top + knobHeight / 2 && y <= knobRect.bottom;
            } else {
                const bool across = y >= 0 && y <= height;
                onIncreasing = across && x >= knobRect.left + knobWidth / 2 && x <= knobRect.right;
                onDecreasing = across && x >= knobRect.left && x <= knobRect.right - knobWidth / 2;
            }
            if (onIncreasing && stepAllowed) {
                if (position < stepCount)
                    ++position;
            } else if (onDecreasing && stepAllowed) {
                if (position > 0)
                    --position;
            } else {
                position = PositionAt(vertical ? y : x);
            }
        }
        lastKeyFlags = keyFlags;
        dragging = 1;
        suppressNextMove = 1;
        PlaceKnob();
        return true;
    }

    // A mouse move to (x, y) with the left button (`leftButton`) and Ctrl
    // (`control`) as the message says.
    Move Drag(int32_t x, int32_t y, int32_t keyFlags, bool leftButton, bool control) {
        lastKeyFlags = keyFlags;
        if (!leftButton || control)
            return Move::Ignored;
        mouseX = x;
        mouseY = y;
        if (!dragging)
            return Move::Ignored;
        position = PositionAt(vertical ? y : x);
        const bool silent = suppressNextMove != 0;
        suppressNextMove = 0;
        PlaceKnob();
        return silent ? Move::Silent : Move::Notify;
    }

    // The button is up: answers whether a drag was under way.
    bool Release() {
        const bool was = dragging != 0;
        dragging = 0;
        suppressNextMove = 0;
        return was;
    }

    int32_t mouseX = 0;
    int32_t mouseY = 0;
    int32_t enabled = 1;
    int32_t dragging = 0;
    int32_t lastKeyFlags = 0;
    int32_t suppressNextMove = 0;
    int32_t stepMask = -1;
    int32_t stepCount = 100;
    int32_t vertical = 0;
    int32_t knobHeight = 0;
    int32_t knobWidth = 0;
    int32_t position = 0;
    int32_t travel = 0;
    int32_t hasTable = 0;
    float pixelsPerStep = 0.0f;
    float valueOffset = 0.0f;
    float valueScale = 1.0f;
    std::vector<float> valueTable;   // stepCount + 1 ascending values, used when hasTable
    SliderRect knobRect;
    int32_t knobX = 0;
    int32_t knobY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t knobAlong = 0;
    int32_t knobAcross = 0;
    int32_t trackAlong = 0;
    int32_t trackAcross = 0;
    int32_t verticalKnobWidth = 19;
    int32_t knobSourceX = 0;

private:
    int32_t KnobOffset() const {
        return static_cast<int32_t>(static_cast<float>(position) * pixelsPerStep);
    }
    // A table too short for the steps is no table.
    bool HasTable() const {
        return hasTable != 0 && stepCount >= 0 &&
               valueTable.size() > static_cast<size_t>(stepCount);
    }
};
