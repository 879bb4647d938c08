// Reading a page file in the tools: a file that is not a page of a readable version is refused with
// one clear line instead of being read as the player would read it.
#pragma once

#include <string>

#include "archive/stream.h"
#include "script/page.h"

namespace vobe::tool {

// Why the data is not a page this tool reads, in words; "" when it is one.
std::string PageVersionProblem(TMemoryStream& data);
// Checks the version, then parses the page; raises EToolError naming `shown` (UTF-8) otherwise.
void LoadPageChecked(TPage& page, TMemoryStream& data, const std::string& shown);

} // namespace vobe::tool
