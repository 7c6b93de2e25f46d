/*
 * Turns the build's LAB and WIRE_TABLE values into linkable path constants.
 */
#include "class/test_paths.h"

const char* const lab_program = LAB;
const char* const wire_table = WIRE_TABLE;
