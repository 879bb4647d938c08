// The system functions of the running player, with the data tables: made beside the variable store
// at start-up, freed before it.
#pragma once

namespace vobe {

void CreatePlayerSysFuncs();
void FreePlayerSysFuncs();

} // namespace vobe
