// The manifest dialect's reader: the text of a file to an IniDocument, or the first syntax error.
#pragma once

#include <string_view>

#include "util/error.h"
#include "vardopack/ini_document.h"

namespace vardopack {

// Reads a whole file's bytes. Values are kept raw; blank lines leave no trace; comment lines belong to
// the key or section header that follows them.
util::Result<IniDocument> ReadIni(std::string_view data);

}  // namespace vardopack
