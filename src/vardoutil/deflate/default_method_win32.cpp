// The Windows build has no libdeflate: its default is zlib.
#include "vardoutil/deflate/chunk_deflater.h"

namespace vardoutil {

DeflateMethod DefaultDeflateMethod() { return ZlibDeflateMethod(); }

}  // namespace vardoutil
