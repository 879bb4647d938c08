// Start-up rules: game.ini, DelayTime, instance names and the command line.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "fakes.h"
#include "platform/cp932.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "shell/command_line.h"
#include "shell/form_view.h"
#include "shell/input_script.h"
#include "shell/player.h"

namespace vobe {
namespace {

using test::TTempDir;

// The expected values are the stored value rounded down to a multiple of 100 and held within
// 100..500: 349 gives 300, 99 gives 100, 2000 gives 500, and even INT32_MIN must come out as 100.
TEST(StartUp, DelayTimeIsAMultipleOf100Within100To500) {
    struct Case {
        int32_t stored, loaded;
    } cases[] = {{50, 100},  {550, 500},  {349, 300}, {-50, 100}, {99, 100},
                 {450, 400}, {2000, 500}, {100, 100}, {500, 500}, {INT32_MIN, 100}};
    for (const auto& c : cases) EXPECT_EQ(NormalizeDelayTime(c.stored), c.loaded) << c.stored;
}

TEST(StartUp, SoundSettingsFromGameIni) {
    TTempDir dir("sound-ini");
    std::string ini = PlayerPath(dir.Real("game.ini"));
    // Resetting first makes the defaults checked below (DirectSound on, DelayTime 500) independent
    // of earlier tests.
    test::ResetGlobals();
    LoadSoundSettings(ini); // no file: the defaults stay
    EXPECT_TRUE(UseDirectSound);
    EXPECT_EQ(DelayTime, 500);
    // The file uses CRLF line endings; DirectSound=0 turns the flag off and 349 is normalised to
    // 300 on load.
    dir.WriteFile("game.ini", "[Sound]\r\nDirectSound=0\r\nDelayTime=349\r\n");
    LoadSoundSettings(ini);
    EXPECT_FALSE(UseDirectSound);
    EXPECT_EQ(DelayTime, 300);
    // A missing key keeps the current value, which is still normalised.
    dir.WriteFile("game.ini", "[Sound]\r\n");
    DelayTime = 250;
    LoadSoundSettings(ini);
    EXPECT_TRUE(UseDirectSound);
    EXPECT_EQ(DelayTime, 200);
    // Reset again so the globals changed here do not leak into later tests.
    test::ResetGlobals();
}

TEST(StartUp, InstanceNames) {
    // Each backslash becomes '-', letters are upper-cased, and the name always ends in exactly one
    // '-', whether or not the path had a trailing backslash.
    EXPECT_EQ(InstanceName("C:\\GAMES\\ABC"), "C:-GAMES-ABC-");
    EXPECT_EQ(InstanceName("c:\\games\\abc\\"), "C:-GAMES-ABC-");
    // The trail byte 0x5C of 表 stays; the letters are upper-cased.
    EXPECT_EQ(InstanceName(SJ("\\home\\表\\ａb")), SJ("-HOME-表-ＡB-"));
    // The same folder in another letter case takes the same marker.
    TTempDir dir("instance");
    // Both acquisitions use the same lock folder, so the second, differently cased path meets the
    // first one's marker; first is released at the end.
    TInstanceMutex first, second;
    ASSERT_EQ(AcquireInstanceMutex(InstanceName("\\Games\\Abc"), first, dir.Real()),
              TInstanceResult::Acquired);
    EXPECT_EQ(AcquireInstanceMutex(InstanceName("\\GAMES\\abc\\"), second, dir.Real()),
              TInstanceResult::Exists);
    ReleaseInstanceMutex(first);
}

TEST(CommandLine, FormsAndOptions) {
    TPlayerOptions o;
    std::string err;
    // The same options object is reused for every parse below, so each expectation holds after a
    // fresh parse.
    for (const char* form : {"/config", "/CONFIG", "/Config"}) {
        ASSERT_TRUE(ParseCommandLine({form}, o, err));
        EXPECT_TRUE(o.Config) << form;
        EXPECT_TRUE(o.Folders.empty());
    }
    // Here "/config" stays in Folders next to "a", so both words are taken as folders.
    ASSERT_TRUE(ParseCommandLine({"a", "/config"}, o, err));
    EXPECT_FALSE(o.Config); // only as the first argument
    EXPECT_EQ(o.Folders.size(), 2u);
    // Each value option takes the next argument as its value; the trailing bare words A and B are
    // the folders.
    ASSERT_TRUE(ParseCommandLine({"--headless",   "--frames",    "3",           "--fixed-delta",
                                  "16",           "--skip-logo", "--depth",     "16",
                                  "--trace",      "t",           "--dump-vars", "d",
                                  "--screenshot", "s",           "--input",     "i",
                                  "--save-dir",   "sv",          "A",           "B"},
                                 o, err));
    EXPECT_TRUE(o.Headless && o.SkipLogo);
    EXPECT_EQ(o.Frames, 3);
    EXPECT_EQ(o.FixedDelta, 16);
    EXPECT_EQ(o.Depth, 16);
    // All five string options are checked at once through their concatenation.
    EXPECT_EQ(o.TraceFile + o.DumpVarsFile + o.ScreenshotFile + o.InputFile + o.SaveDir, "tdsisv");
    ASSERT_EQ(o.Folders.size(), 2u);
    EXPECT_EQ(o.Folders[0], "A");

    // Rejected: a missing value, a non-number, a negative frame count, a depth of 24 where 16
    // passes, exponent notation, an unknown option, and --input with no path.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"}, {"--frames", "x"}, {"--frames", "-1"}, {"--depth", "24"}, {"--fixed-delta", "1e3"},
        {"--nope"},   {"--input"},
    };
    for (const auto& args : bad) EXPECT_FALSE(ParseCommandLine(args, o, err)) << args[0];
}

TEST(InputScript, ParsesAndOrdersEvents) {
    TInputScript s;
    std::string err;
    // Lines are "frame event arguments"; '#' lines, blank lines and a trailing CR are ignored, and
    // frames may come out of order.
    ASSERT_TRUE(s.Parse("# comment\n\n2 click 10 20\n3 key 13\n3 move 1 2\n1 wheel down\r\n5 down right\n"
                        "5 up right\n6 keydown 32\n7 keyup 32\n",
                        err))
        << err;
    // Renders one frame's events in the order EventsOf returns them.
    auto kinds = [&](int32_t f) {
        std::string k;
        for (const auto& e : s.EventsOf(f)) {
            switch (e.Kind) {
            case TInputEvent::ieMove:
                k += "move(" + std::to_string(e.X) + "," + std::to_string(e.Y) + ") ";
                break;
            case TInputEvent::ieDown: k += e.Button == mbLeft ? "downL " : "downR "; break;
            case TInputEvent::ieUp: k += e.Button == mbLeft ? "upL " : "upR "; break;
            case TInputEvent::ieKeyDown: k += "kd" + std::to_string(e.VK) + " "; break;
            case TInputEvent::ieKeyUp: k += "ku" + std::to_string(e.VK) + " "; break;
            case TInputEvent::ieWheel: k += e.WheelDown ? "wheelD " : "wheelU "; break;
            case TInputEvent::ieText: k += "text[" + e.Text + "] "; break;
            case TInputEvent::ieCompose: k += "compose[" + e.Text + "] "; break;
            }
        }
        return k;
    };
    EXPECT_EQ(kinds(1), "wheelD ");
    // A click becomes a move plus a left press in its own frame; its release goes to the next
    // frame.
    EXPECT_EQ(kinds(2), "move(10,20) downL ");
    // The release a click asks for comes before the frame's own events.
    EXPECT_EQ(kinds(3), "upL kd13 move(1,2) ");
    // "key 13" in frame 3 yields the key-down there and the key-up here, one frame later.
    EXPECT_EQ(kinds(4), "ku13 ");
    EXPECT_EQ(kinds(5), "downR upR ");
    EXPECT_EQ(kinds(8), "");
    // LastFrame is the highest frame written in the script, 7.
    EXPECT_EQ(s.LastFrame(), 7);

    // Each line fails on its own: frame 0, a non-numeric frame, a missing coordinate, a middle
    // button, VK 256, a missing key, an unknown event, a sideways wheel, an extra argument.
    const char* bad[] = {"0 move 1 2", "x move 1 2", "1 move 1",     "1 down middle", "1 key 256",
                         "1 key",      "1 fly",      "1 wheel left", "1 click 1 2 3"};
    for (const char* line : bad) {
        EXPECT_FALSE(s.Parse(std::string("# ok\n") + line + "\n", err)) << line;
        EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    }
}

TEST(InputScript, TextAndCompositionTakeTheRestOfTheLine) {
    TInputScript s;
    std::string err;
    // One space separates the event from its text; further blanks belong to the text.
    ASSERT_TRUE(s.Parse("1 text Hello  World \n2 compose \xe3\x81\xab\xe3\x81\xbb\n3 compose\n3 text\n"
                        "4   text  x\r\n",
                        err))
        << err;
    auto texts = [&](int32_t f) {
        std::string k;
        for (const auto& e : s.EventsOf(f))
            k += (e.Kind == TInputEvent::ieText      ? "T["
                  : e.Kind == TInputEvent::ieCompose ? "C["
                                                     : "?[") +
                 e.Text + "]";
        return k;
    };
    EXPECT_EQ(texts(1), "T[Hello  World ]");
    EXPECT_EQ(texts(2), "C[\xe3\x81\xab\xe3\x81\xbb]");
    // A bare "compose" or "text" gives empty text, and both stay in script order within frame 3.
    EXPECT_EQ(texts(3), "C[]T[]");
    // Blanks before the event name are skipped and the CR is dropped, but after the single
    // separating space the text keeps " x".
    EXPECT_EQ(texts(4), "T[ x]");
}

} // namespace
} // namespace vobe
