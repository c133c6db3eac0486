#pragma once

// The short beep of a function window's commands (a list installed, a display option
// switched, a common list taken). It sounds as the desktop's beep; tests put their
// own sound in its place to hear it.

#include <functional>

namespace funcwin {

using WindowBeepSound = std::function<void()>;

// Sounds the beep once.
void windowBeep();
// Replaces the sound (an empty one: the desktop's beep again); returns the one before.
WindowBeepSound setWindowBeepSound(WindowBeepSound sound);

}  // namespace funcwin
