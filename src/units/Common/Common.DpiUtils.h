// Pixel sizes held at the 96-dpi design size and the screen's pixels per inch.
#pragma once

#include <cstdint>

constexpr int32_t DesignPixelsPerInch = 96;

// value x pixelsPerInch / 96, rounded halves away from zero; -1 when it does not fit.
int32_t ScaleFromDesign(int32_t value, int32_t pixelsPerInch);
// value x 96 / pixelsPerInch; -1 for 0 pixels per inch.
int32_t ScaleToDesign(int32_t value, int32_t pixelsPerInch);

// The primary screen's logical pixels per inch (96 without a screen), or the value set for tests.
int32_t LogicalPixelsPerInch();
// Overrides LogicalPixelsPerInch; 0 goes back to the screen.
void SetLogicalPixelsPerInch(int32_t pixelsPerInch);

int32_t ScaleFromDesign(int32_t value);
int32_t ScaleToDesign(int32_t value);
