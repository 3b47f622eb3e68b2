// WObject: base of every custom control. Each control owns one child window of
// the private class "WObject"; the class's window procedure finds the object
// behind the window and hands it the message. Controls talk to their parent
// only by sending it messages.
#pragma once

#include "controls/ControlContext.h"
#include "controls/LifeWatch.h"

#include <windows.h>

#include <cstdint>

class WObject {
public:
    WObject(const ControlContext& context, int32_t controlId, HWND parentWindow);
    WObject(const WObject&) = delete;
    WObject& operator=(const WObject&) = delete;
    // Owners destroy each control through its own class; virtual only so that
    // no path can ever skip the derived part.
    virtual ~WObject();

    // [editor thread] every message of the window; the result is not used.
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND Window() const { return window; }

    // [editor thread] Held on the stack around anything that can re-enter the
    // editor (a message sent to the parent, a modal loop inside its handling):
    // the parent may destroy the control there. Afterwards the control may be
    // touched only while Survived() holds.
    class Alive : public LifeWatch::Guard {
    public:
        explicit Alive(WObject* object) : Guard(object != nullptr ? &object->lifeWatch : nullptr) {}
    };

    // Live "WObject" windows of the whole module; the class is registered while
    // it is above 0.
    static int32_t LiveWindows();

    int32_t controlId = 0;
    int32_t placed = 0;   // set by the derived class once the window is placed
    HWND window = nullptr;
    HWND parentWindow = nullptr;
    HMODULE pictureModule = nullptr;

private:
    // Where the class was registered for this control; unregistered there.
    HINSTANCE classModule = nullptr;
    LifeWatch lifeWatch;
};

// Class name of every control window.
constexpr char kControlClassName[] = "WObject";
