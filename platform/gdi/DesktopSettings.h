#pragma once
// What the desktop the program shows on says beyond the model's fixed answers: its resolution
// (fonts, dialog units and the metrics that hold text scale with it) and whether minimised
// windows go to a taskbar (hidden off the screen) or wait at the bottom left of it. The display
// back end sets them; without one the desktop is 96 DPI with a taskbar.

// Pixels per logical inch of the screen (LOGPIXELSX/Y of screen and window contexts; contexts
// on the imaging engine's pixel buffers stay at 96, so output never depends on the desktop).
int DesktopDpi();
// Sets it and scales the live model's system fonts and text-bearing metrics from their 96-DPI
// values. Called before the first window is made.
void SetDesktopDpi(int dpi);

bool MinimizedWindowsHidden();
void SetMinimizedWindowsHidden(bool hidden);
