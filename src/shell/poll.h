// The search's question to the input, asked every CHECK_INTERVAL nodes while it runs.
#pragma once

// True when a command can be read without waiting: buffered by the line reader, pending at
// the system, or the input has ended or failed (so that the next read meets the end).
bool input_available();
