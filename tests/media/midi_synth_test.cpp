// The synthesiser port: a note sent to it is heard in what it renders, and silence comes back after
// a reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/midi_out.h"

namespace vobe {
namespace {

float Peak(const std::vector<float>& v) {
    float p = 0;
    for (float s : v) p = std::max(p, std::fabs(s));
    return p;
}

TEST(MidiSynth, RendersWhatIsSentAndListsItselfFirst) {
    if (FindGmSoundFont().empty()) GTEST_SKIP() << "no GM soundfont on this machine";
    const std::vector<std::string> names = MidiOutDeviceNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "FluidSynth GM");
    std::vector<float> out(4410 * 2, 0.0f);
    EXPECT_FALSE(RenderMidiSynth(out.data(), 4410)); // no port opened yet
    auto port = OpenMidiOut(-1);
    ASSERT_TRUE(port);
    ASSERT_TRUE(RenderMidiSynth(out.data(), 4410));
    EXPECT_LT(Peak(out), 1e-4f);       // nothing playing
    port->ShortMsg(0xC0 | 0 << 8, {}); // piano
    port->ShortMsg(0x90 | 60 << 8 | 110 << 16, {});
    std::fill(out.begin(), out.end(), 0.0f);
    ASSERT_TRUE(RenderMidiSynth(out.data(), 4410));
    const float loud = Peak(out);
    EXPECT_GT(loud, 0.05f); // well above the quiet default gain's level
    EXPECT_LE(loud, 1.0f);
    // A long message in the port's own form (F0 ... F7): the master volume at full level.
    const uint8_t master[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7};
    port->LongMsg(master, sizeof master, {});
    port->Reset();
    for (int i = 0; i < 20; ++i) { // let the release fade out
        std::fill(out.begin(), out.end(), 0.0f);
        RenderMidiSynth(out.data(), 4410);
    }
    EXPECT_LT(Peak(out), 0.001f);
    port.reset();
    CloseMidiSynth();
}

} // namespace
} // namespace vobe
