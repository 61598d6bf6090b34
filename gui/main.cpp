/*
 * Hands the command line to theApp and exits with its result.
 */
#include "Application.h"

int main(int argc, char** argv) { return theApp.InitInstance(argc, argv); }
