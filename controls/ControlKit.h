#pragma once

// Sets the kit up once, on the GUI thread, before the first form: the font substitutions, the
// tiles' menu glyphs (so the project list paints before the tray popup exists) and the
// model's picture loader. Safe to call more than once.
void InitControlKit();
