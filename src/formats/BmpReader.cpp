/*
 * Every call raises EInvalidGraphic with kInvalidBitmapText without reading the stream.
 */
#include "formats/BmpReader.h"

#include "platform/Exceptions.h"

namespace kestrune {

void ReadBmp(TStream& stream, TBitmap& bitmap) {
  (void)stream;
  (void)bitmap;
  throw EInvalidGraphic(kInvalidBitmapText);
}

}  // namespace kestrune
