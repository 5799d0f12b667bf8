// What the standard library lacks: output whose line ends are written as they are, raw reads
// of standard input with a non-blocking test for pending input, threads with a stack of a chosen
// size, memory for large tables, large blocks handed back to the system when freed, and
// run-time library loading. One source file per system
// implements it.
#pragma once

#include <cstddef>

// Makes standard output and standard error write every byte as it is given, so that each line
// ends in LF alone on every system. Every program calls it first, before it writes anything.
void platform_output_binary();

// Reads up to size bytes of standard input, blocking until at least one is there.
// Returns the count, 0 at the end of input, -1 on an error (errno set).
long platform_input_read(char* buffer, long size);
// True when a read of standard input would not block: data waiting, end of input, or an error.
bool platform_input_pending();

// Runs body(argument) on a new thread whose stack reserves stack_size bytes (address space
// only; pages are committed as they are used). With wait the caller blocks until body
// returns, otherwise the thread runs detached. False, with errno set, when no thread could be
// created.
bool platform_thread_run(void (*body)(int), int argument, size_t stack_size, bool wait);

// Memory for a large table that is read at random (the transposition table): where the system
// offers it, backed by large pages, which spare most reads an address-translation miss of
// their own. Null, with errno set, when there is none; platform_large_free gives it back.
void* platform_large_alloc(size_t size);
void platform_large_free(void* memory);

// Has blocks of a megabyte or more go back to the system as soon as they are freed, instead of
// staying with the allocator for reuse: for a program whose tables come and go by the hundred
// megabytes under a limit of its own, which counts them as given back.
void platform_return_large_blocks();

void* platform_library_open(const char* path);
void platform_library_close(void* library);
void* platform_library_symbol(void* library, const char* name);
// The platform's file name of the bitbase library, appended to the "Bitbases Path" directory.
extern const char* const PLATFORM_BITBASE_LIBRARY;
