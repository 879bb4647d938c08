// Reading a page file in the tools: a file that is not a page of a readable version is refused with
// one clear line instead of being read as the player would read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "script/page.h"

namespace vobe::tool {

// Why the data is not a page this tool reads, in words; "" when it is one.
std::string PageVersionProblem(TMemoryStream& data);
// Walks the commands of a page file read into `page` already (its version and mask rows), noting where
// each starts (its type byte); raises where the data is damaged, the commands before it noted.
void WalkCommands(TMemoryStream& data, TPage& page, std::vector<int64_t>& offsets);
// Checks the version, then parses the page; raises EToolError naming `shown` (UTF-8) otherwise.
void LoadPageChecked(TPage& page, TMemoryStream& data, const std::string& shown);

} // namespace vobe::tool
