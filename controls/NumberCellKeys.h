#pragma once

#include <functional>

class TFloatGrid;

// A key typed over a selected number cell that a number does not begin with (a letter, a
// comma under a decimal point): the grid opens no editor for it, so the key would be lost
// without a word. Installed on a grid, it opens the cell's editor with that key instead, so
// that the entry ends like any other and the grid's owner reads or refuses it in words.
// NumberColumn says which columns hold such numbers.
void InstallNumberCellKeys(TFloatGrid& grid, std::function<bool(int col)> numberColumn);
