// The data-table system functions (numbers 87..124) on the table manager: what the function
// dispatcher hands them to.
#pragma once

#include "values/sys_func_man.h"

namespace vobe {

class TDBManager;

class TDBFunctions : public ISysFuncTables {
public:
    // game: where DBLoadTsvFile finds and reads its files (null: no files).
    TDBFunctions(TDBManager& manager, ISysFuncGame* game) : FManager(manager), FGame(game) {}
    void CallTableFunction(TCustomParam& D, int32_t k, const TParamList& args) override;

private:
    TDBManager& FManager;
    ISysFuncGame* FGame;
};

} // namespace vobe
