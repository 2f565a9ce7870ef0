/*
 * Hands the command line to HourvaneMain and returns its result as the exit code.
 */
#include "app/shell/HourvaneEntry.h"

int main(int argc, char* argv[])
{
    return HourvaneMain(argc, argv);
}
