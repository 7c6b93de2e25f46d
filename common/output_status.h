#ifndef COMMON_OUTPUT_STATUS_H
#define COMMON_OUTPUT_STATUS_H

// The exit status of a program whose product is its standard output: 0 when
// everything written reached it; otherwise 1, after one line on standard
// error, "<program>: write error: <reason>", or "<program>: write error"
// where the reason is unknown. It flushes and closes standard output, since
// some file systems report a failed write only at close. Call once, at the
// end of main, after the last output. On Windows, linking it also puts
// standard output in binary mode before main, so that a newline is one byte.
int output_status(const char* program);

// Writes that line for a failed write whose errno is `reason` (0: unknown)
// and returns 1, the status that goes with it.
int write_error(const char* program, int reason);

#endif
