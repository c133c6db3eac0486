#pragma once

// SIGTERM, SIGINT and SIGHUP end the program the ordinary way (the event loop returns, the
// windows close and write their files) instead of killing it on the spot.
namespace terminationsignals {

// Call once, with the application object in place.
void install();

}  // namespace terminationsignals
