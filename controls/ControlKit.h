#pragma once

// Sets the kit up once, on the GUI thread, before the first form: the font substitutions, the
// tiles' menu glyphs (so the project list paints before the tray popup exists), the
// model's picture loader, the balloon fonts and register, and the intro tour. Safe to call more
// than once.
void InitControlKit();
