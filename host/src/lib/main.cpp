/*
 * Entry point that hands everything to kivo::run, which exits the process itself.
 */
#include "kivo/startup.hpp"

int main() { kivo::run(); }
