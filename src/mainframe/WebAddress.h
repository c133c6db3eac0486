#pragma once

// Web addresses the server supplies (help entries, user help, about, update): they
// open only as http or https addresses with a host, in the desktop's browser. Nothing
// here builds a command line.

#include <QByteArray>
#include <QUrl>

// The address as a URL, or an invalid URL when it is not an http or https address with
// a host (or holds blanks or control characters). With `addScheme`, an address
// without "http://" or "https://" gets "http://" in front first.
QUrl webAddressUrl(const QByteArray& address, bool addScheme);
