// The protocol's two streams: one line out per call, one command line in per call.
#pragma once

void uci_send(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads one line of standard input into buffer (at most size - 1 characters), without its
// line end (LF, or CR LF). False at the end of input; a read error is fatal.
bool my_file_read_line(char* buffer, int size);
// True when unread input is already held by the line reader's own buffer.
bool input_buffered();
#ifdef ZORVAN_FUZZ
// Forgets what the line reader holds, the end of input included, before the next session.
void fuzz_input_reset();
#endif
