// The game-save loader: a whole game record (as stored in save.dat) into a fresh scene, interpreter,
// variable store and table manager. Any bytes are refused with the player's error or read; what was
// read saves again.
#include <cstddef>
#include <cstdint>

#include "archive/stream.h"
#include "components/component_classes.h"
#include "components/text_history.h"
#include "core/error.h"
#include "data/db_table.h"
#include "framework/scene_services.h"
#include "framework/vobe_base_list.h"
#include "script/call_man.h"
#include "script/game_save.h"
#include "script/page.h"
#include "values/param_collection.h"

namespace {

using namespace vobe;

class TFuzzScene : public ICallScene {
public:
    TVobeBaseList Scene;
    TTimerList* Events() override { return &Scene.Events; }
    TVobeObject* FindComponent(const std::string& name) override {
        return name.empty() ? nullptr : Scene.FindComponent(name);
    }
    bool Contains(const TVobeObject* o) override { return o && Scene.IndexOfObject(o) >= 0; }
    void Reset() override { Scene.Reset(); }
};

// Every page of this game is empty.
struct TEmptyPages : ICallManHost {
    void LoadFile(const std::string&, TMemoryStream& dest) override {
        static const std::vector<uint8_t> bytes = [] {
            TPage page;
            TMemoryStream s;
            page.SaveToStream(s);
            return s.Bytes();
        }();
        dest.Clear();
        dest.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    bool FileAvailable(const std::string&) override { return true; }
};

} // namespace

static const bool ComponentClassesRegistered = [] {
    vobe::RegisterComponentClasses();
    return true;
}();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CreateParamCollection();
    {
        TFuzzScene scene;
        TEmptyPages host;
        TCallMan man(host, &scene);
        TTextRecords text; // the message windows' history
        text.CreateHistory();
        TDBManager tables;
        TSaveParts parts{&scene.Scene, &text, &man, ParamCollection, &tables, nullptr};
        TReadOnlyMemoryStream s(data, static_cast<int64_t>(size));
        try {
            ReadGameSave(s, parts);
            TMemoryStream out;
            WriteGameSave(out, parts, "c", "", 0);
        } catch (const EVobeError&) {
        }
        text.FreeHistory();
    }
    FreeParamCollection();
    return 0;
}
