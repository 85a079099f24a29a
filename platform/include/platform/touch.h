#pragma once
// Touch input. A "touch" event (Event::touch: phase, x, y, start point, time,
// id) goes to the objects under the point, top-most first, until a
// listener returns true; an object is hit when it and its ancestors are
// visible with alpha above 0, or when it is hit-testable itself, and the
// point lies inside it (and inside every clipping container above it). A
// group is hit when one of its children is. With stage focus set for a
// touch, all its later phases go to the focus object alone. Nothing hit, or
// nobody handled it: the app-wide "touch" listeners get it last.
//
// Watching and taking over: an object listening for "interceptTouch" under
// a touch's start sees every phase of that touch first (Event::touch), also
// while a button below it owns the touch. Returning true takes the touch:
// the watcher gets the stage focus and this phase as a "touch". Whenever the
// focus of a live touch moves from one object to another (setFocus or a
// take-over), the object that had it gets a "cancelled" phase and nothing
// more of that touch. A list takes a drag from a row's button this way.
// App-wide "interceptTouch" listeners see every phase of every touch before
// any object; they only watch (they return false): the touch goes on.
//
// A touch that ends close to where it began (within 10 units) also sends a
// "tap" {numTaps, x, y} to the objects under the end point; a tap within
// 350 ms and 20 units of the last one counts up numTaps (a double tap is 2).
#include <string>

#include "platform/display.h"

namespace platform {

const char* phaseName(TouchPhase p);

namespace touch {

// Sends one touch phase now (the simulator's mouse and the tests use it).
// Returns true when a listener handled it.
bool inject(TouchPhase phase, double x, double y, int id = 0);
// A tap: began and ended at one point. Returns whether the tap was handled.
bool tap(double x, double y, int id = 0);
// A tap on the centre of an object's content bounds (for screen tests);
// false when the object is gone or nobody handled the tap.
bool tapOn(const DisplayObject* obj, int id = 0);
// A drag from (x0, y0) to (x1, y1): began, `steps` moves, ended; with stepMs
// the manual clock advances between phases.
void drag(double x0, double y0, double x1, double y1, int steps = 4, double stepMs = 0, int id = 0);

// Stage focus for a touch id: the object gets every later phase of it. The
// object that had the touch until then gets "cancelled". Null releases it.
void setFocus(DisplayObject* obj, int id = 0);
DisplayObject* focus(int id = 0);
void clearFocus();

// Ends a live touch early: its owner (and its watchers) get "cancelled";
// its later phases are dropped (the window losing the mouse). False when
// the touch is not live.
bool cancel(int id = 0);
void cancelAll();
bool isActive(int id = 0);
// Ends the live touches (at the next frame's input) when SDL's window loses
// the mouse or the focus, and keeps the modifier keys held; a runtime with
// a window does this by itself.
void followWindow(bool on);

// The objects a touch at (x, y) would reach, top-most first.
std::vector<DisplayObject*> hitTest(double x, double y);

// Forgets the last tap (for numTaps).
void resetTaps();

}  // namespace touch

namespace keys {
// Sends a key event {name "key", keyName, phase "down"/"up"} to the
// app-wide "key" listeners; true when one handled it. The hardware back key
// is keyName "back" (Escape in the simulator). While a text field has the
// keyboard, keys go to the field alone (Native::fieldKey) and no "key"
// event is sent.
bool inject(const std::string& keyName, const std::string& phase = "down");

// Modifier keys held (the simulator's window keeps them; tests set them).
struct Modifiers {
  bool shift = false;
  bool ctrl = false;  // Control, or Command on a Mac keyboard
};
void setModifiers(Modifiers m);
Modifiers modifiers();
}  // namespace keys

}  // namespace platform
