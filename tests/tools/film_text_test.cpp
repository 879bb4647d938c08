// Films written as text: the compiled bytes equal a film built byte by byte from the layout; labels
// name chained tracks; mistakes are errors naming the file and line.
#include <gtest/gtest.h>

#include "common/film_bytes.h"
#include "core/error.h"
#include "graphics/film.h"
#include "platform/cp932.h"
#include "tools/film_text.h"

namespace vobe {
namespace {

using test::TFilmBytes;

TEST(FilmText, CompilesToTheStoredLayout) {
    const std::string text = "\xEF\xBB\xBF# a comment\n"
                             "film motion\n"
                             "size 64 48\n"
                             "backColor 0x102030\n"
                             "loopStart 12\n"
                             "\n"
                             "track image first\n"
                             "  duration 30\n"
                             "  startPos -5 6\n"
                             "  endPos 70 20\n"
                             "  MODEX 2\n"
                             "  startZoomX 0.5\n"
                             "  startAlpha 255\n"
                             "  endAlpha 55\n"
                             "  imageFile \"pic.vsk\"\n"
                             "track sound\n"
                             "  previous first\n"
                             "  duration 10\n"
                             "  soundFile 音.wav\n"
                             "  endVolume 500\n";
    TFilmBytes f("VobeMotion", 108);
    f.header(64, 48, 0x102030, false, 0, 0, 12, 2);
    f.u8(flImage).i32(-1).i32(30).i32(0).i32(0).i32(0).i32(0).u8(0).u8(0).u8(0); // reserved bytes 0
    TFilmBytes::TImagePart p;
    p.sx = -5, p.sy = 6, p.ex = 70, p.ey = 20, p.modeX = 2, p.sZoomX = 0.5, p.sAlpha = 255, p.eAlpha = 55;
    p.file = "pic.vsk";
    f.image(p);
    f.u8(flSound).i32(0).i32(10).i32(0).i32(0).i32(0).i32(0).u8(0).u8(0).u8(0);
    f.str(SJ("音.wav")).i32(1000).i32(500).i32(0).i32(0).u8(0).u8(0);
    EXPECT_EQ(FilmTextToBytes("t.vmt.film", text), f.data());
}

TEST(FilmText, MistakesNameTheFileAndLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"track image\n", "t.film:1:"},                        // no film line first
        {"film movie\n", "t.film:1:"},                         // no such kind of film
        {"film cinema\ntrack picture\n", "t.film:2:"},         // no such track kind
        {"film cinema\ntrack box\nwipeKind 3\n", "t.film:3:"}, // a field of another kind
        {"film cinema\ntrack box\nstart 1\nstart 2\n", "t.film:4:"},
        {"film cinema\ntrack box\nstartPos 1\n", "t.film:3:"}, // a position takes two numbers
        {"film cinema\ntrack box\nmodeX 256\n", "t.film:3:"},  // a byte
        {"film cinema\ntrack box\nduration x\n", "t.film:3:"},
        {"film cinema\nsize 1 2\nbogus 3\n", "t.film:3:"},        // the header has no such field
        {"film cinema\ntrack box a\ntrack box a\n", "t.film:3:"}, // a label twice
    };
    for (const auto& [text, where] : cases) {
        try {
            FilmTextToBytes("t.film", text);
            ADD_FAILURE() << text << " compiled";
        } catch (const EVobeError& e) {
            EXPECT_NE(SjisToUtf8(e.Message()).find(where), std::string::npos) << SjisToUtf8(e.Message());
        }
    }
}

} // namespace
} // namespace vobe
