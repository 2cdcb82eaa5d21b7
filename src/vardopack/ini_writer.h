// The manifest dialect's writer. Its output is what packages carry, so every byte of it is fixed.
#pragma once

#include <string>

#include "vardopack/ini_document.h"

namespace vardopack {

// Renders the whole document with "\r\n" line ends: comments as "; " or "# " lines above what they
// belong to, "=" signs aligned per section, values quoted only where the reader needs it, one empty line
// between sections and none at the end. An empty default section writes nothing.
std::string RenderIni(const IniDocument& document);

}  // namespace vardopack
