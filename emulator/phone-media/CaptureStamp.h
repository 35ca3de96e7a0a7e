#pragma once

#include <cstdint>
#include <optional>
#include <string>

typedef struct _GstPad GstPad;

// Marks drawn into a picture's luma so that a receiver can check what it
// shows: a row of black and white blocks with the capture time (the steady
// clock in microseconds, the same clock in every process of the machine,
// kept to 32 bits), a row with the picture's number and the phone's
// identity, each with check bits, and a fixed column of blocks down the
// right edge that shows whether the picture came through whole. Blocks are a
// macroblock wide where the picture allows, smaller in small pictures.
namespace CaptureStamp {

struct FrameMark {
    uint16_t number;    // counts on past 65535 from 0
    uint16_t identity;  // see identityOf
};

// Microseconds of the steady clock, modulo 2^32.
uint32_t now();
// The 16 bits a phone's code is known by in its pictures.
uint16_t identityOf(const std::string& padCode);
// Draws the time row near the bottom of a luma plane; false when the picture is too small.
bool draw(uint8_t* luma, int stride, int width, int height, uint32_t micros);
// Draws all three marks with the time of now.
bool stampPicture(uint8_t* luma, int stride, int width, int height, uint32_t number, uint16_t identity);
// The time read back, or nothing when the blocks do not check out.
std::optional<uint32_t> read(const uint8_t* luma, int stride, int width, int height);
// The number and identity read back, or nothing when the blocks do not check out.
std::optional<FrameMark> readFrame(const uint8_t* luma, int stride, int width, int height);
// Draws the reference column above the rows.
void drawReference(uint8_t* luma, int stride, int width, int height);
// Whether every block of that column reads back as drawn.
bool referenceIntact(const uint8_t* luma, int stride, int width, int height);
// Stamps every raw video buffer that passes the pad, counting them.
void stampBuffersOn(GstPad* pad, uint16_t identity = 0);

}  // namespace CaptureStamp
