#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP end the program the ordinary way instead of killing it on the
// spot: `closeDown` runs (the main window closes as when the user closes it, so the
// windows keep their settings and write their files), then the event loop returns.
namespace terminationsignals {

// Call once, with the application object in place.
void install(std::function<void()> closeDown = {});

}  // namespace terminationsignals
