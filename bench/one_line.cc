// The memory baseline: a C++ program that writes one line through std::cout.
#include <iostream>

int main() { std::cout << "one line\n"; }
