#include "app/HourvaneEntry.h"

int main(int argc, char* argv[])
{
    return HourvaneMain(argc, argv);
}
