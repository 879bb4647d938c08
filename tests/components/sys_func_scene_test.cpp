// The system functions' view of the scene: item arguments of preview menus by number or by name, item
// texts, listings by type and parent, coordinates.
#include <gtest/gtest.h>

#include "components/sys_func_scene.h"
#include "components/vobe_box.h"
#include "components/vobe_prev_menu.h"
#include "framework/vobe_base_list.h"
#include "values/param.h"

namespace vobe {
namespace {

class SysFuncSceneTest : public ::testing::Test {
protected:
    SysFuncSceneTest() {
        Bases = &Scene;
        Scene.SetWidth(64);
        Scene.SetHeight(48);
        Menu = NewVobeObject<TVobePrevMenu>(&Scene);
        Menu->SetName("menu");
        for (const char* name : {"start", "load", "12"}) {
            TVobePrevMenuData d;
            d.Name = name;
            d.Index = static_cast<int32_t>(Menu->Items.size());
            Menu->Items.push_back(d);
        }
        Menu->Enabled = {1, 0, 1};
        Menu->ItemVisible = {1, 1, 1};
        Box = NewVobeObject<TVobeBox>(&Scene);
        Box->SetName("box");
    }
    ~SysFuncSceneTest() override { Bases = nullptr; }
    static std::unique_ptr<TCustomParam> Text(const std::string& s) {
        auto p = std::make_unique<TParamStr>();
        p->SetAsStr(s);
        return p;
    }
    static std::unique_ptr<TCustomParam> Number(int32_t v) {
        auto p = std::make_unique<TParamInt>();
        p->SetAsInt(v);
        return p;
    }
    TVobeBaseList Scene;
    TVobePrevMenu* Menu;
    TVobeBox* Box;
    TSysFuncScene Funcs;
};

TEST_F(SysFuncSceneTest, PreviewMenuItemsByNumberOrName) {
    struct Case {
        std::unique_ptr<TCustomParam> item;
        bool enabled;
    };
    Case cases[] = {
        {Number(0), true},        {Number(1), false},    {Text("1"), false}, // a number in text is a number
        {Text("load"), false},    {Text("start"), true}, {Text("LOAD"), false}, // names compare exactly
        {Text("12"), false}, // read as the number 12 first: no such item
        {Text("nothing"), false},
    };
    for (const Case& c : cases) {
        bool v = !c.enabled;
        ASSERT_TRUE(Funcs.GetItemFlag("menu", ISysFuncScene::ifEnabled, *c.item, v));
        EXPECT_EQ(v, c.enabled) << c.item->GetAsStr();
    }
    Funcs.SetItemFlag("menu", ISysFuncScene::ifVisible, *Text("load"), false);
    EXPECT_EQ(Menu->ItemVisible[1], 0);
    bool v = true;
    EXPECT_FALSE(Funcs.GetItemFlag("nothing", ISysFuncScene::ifCheck, *Number(0), v));
    // A component without items: enabled and visible, not checked; a name in text is no index there.
    ASSERT_TRUE(Funcs.GetItemFlag("box", ISysFuncScene::ifEnabled, *Text("load"), v));
    EXPECT_TRUE(v);
    ASSERT_TRUE(Funcs.GetItemFlag("box", ISysFuncScene::ifCheck, *Number(0), v));
    EXPECT_FALSE(v);
}

TEST_F(SysFuncSceneTest, TextsListsAndPoints) {
    std::vector<std::string> items;
    ASSERT_TRUE(Funcs.ItemTexts("menu", items));
    EXPECT_EQ(items, (std::vector<std::string>{"start", "load", "12"}));
    std::vector<std::string> names;
    Funcs.ListCompo(0, "", names);
    EXPECT_EQ(names, (std::vector<std::string>{"menu", "box"}));
    names.clear();
    Funcs.ListCompo(ctPrevMenu, "", names);
    EXPECT_EQ(names, (std::vector<std::string>{"menu"}));
    names.clear();
    Funcs.ListCompo(0, "nothing", names);
    EXPECT_TRUE(names.empty());
    int32_t w = 0, h = 0;
    ASSERT_TRUE(Funcs.SceneSize(w, h));
    EXPECT_EQ(w * 1000 + h, 64048);
}

} // namespace
} // namespace vobe
