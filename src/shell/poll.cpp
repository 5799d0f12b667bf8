/*
 * Joins the line reader's and the system's input checks.
 */
#include "shell/poll.h"

#include "platform/platform.h"
#include "shell/io.h"

// Buffered bytes short-circuit the test, skipping the platform query.
bool input_available() { return input_buffered() || platform_input_pending(); }
