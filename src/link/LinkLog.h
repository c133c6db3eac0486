#pragma once

// Log category of the server link ("vq.link"): commands not sent, connection steps.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLink)
