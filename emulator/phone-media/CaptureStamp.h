#pragma once

#include <cstdint>
#include <optional>

typedef struct _GstPad GstPad;

// A capture time drawn into a picture's luma as a row of black and white
// blocks, so that a receiver can tell how long the picture took from the
// source to its decoder. The time is the steady clock in microseconds (the
// same clock in every process of the machine), kept to 32 bits.
namespace CaptureStamp {

// Microseconds of the steady clock, modulo 2^32.
uint32_t now();
// Draws the stamp near the bottom of a luma plane; false when the picture is too small.
bool draw(uint8_t* luma, int stride, int width, int height, uint32_t micros);
// The stamp read back, or nothing when the blocks do not check out.
std::optional<uint32_t> read(const uint8_t* luma, int stride, int width, int height);
// Draws a fixed column of blocks down the right edge, above the stamp, so
// that a receiver can tell a whole picture from one with parts missing.
void drawReference(uint8_t* luma, int stride, int width, int height);
// Whether every block of that column reads back as drawn.
bool referenceIntact(const uint8_t* luma, int stride, int width, int height);
// Stamps every raw video buffer that passes the pad with the time it passed
// and the reference column.
void stampBuffersOn(GstPad* pad);

}  // namespace CaptureStamp
