#ifndef CLASS_TEST_PATHS_H
#define CLASS_TEST_PATHS_H

// The lab the tests run, and the table of the server's routes, where the
// build put them.
extern const char* const lab_program;
extern const char* const wire_table;

#endif
