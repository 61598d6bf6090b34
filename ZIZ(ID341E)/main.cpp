/*
 * Hands the command line to theApp and returns InitInstance's result as the process's exit code.
 */
#include "CZIZID341EApp.h"

int main(int argc, char** argv) { return theApp.InitInstance(argc, argv); }
