#pragma once
// The picture conversions of the upload: an uncompressed BMP at a chosen depth, and a JPG
// made from such a BMP.

#include <QList>
#include <QString>
#include <cstdint>

class QImage;

// A colour value (red in the lowest byte, then green, then blue) as a BMP colour-table entry
// (blue lowest, then green, red, top byte 0).
uint32_t SwapRedBlue(uint32_t color);

// Writes `image` as a bottom-up BMP of 1, 4, 8, 16, 24 or 32 bits per pixel; at 16, 24 and
// 32 bits one zero colour-table entry precedes the pixels (pixel offset 58). For 1, 4 and 8
// bits a palette of exactly 2, 16 or 256 colour values is taken as the colour table, any
// other palette is ignored. Returns the file's length; -1 for another depth (after a
// message), -2 when the picture cannot be converted, 0 after any other error (message).
int32_t SaveBitmapAsBmp(const QImage& image, int32_t bitsPerPixel, const QString& fileName,
                        const QList<uint32_t>* palette = nullptr);

// A baseline JPG without EXIF. The quality is clamped to 10..100 in the caller's variable.
// False after a message when the source is missing or the conversion failed.
bool ConvertToJpg(const QString& source, const QString& destination, int16_t& quality);
// Whether a JPG writer is there at all.
bool JpgWriterAvailable();
