// The logo files scripts/make_logo.py made: a film the film reader takes (the picture fading in,
// standing and fading out, a label while it stands) and a pointer the cursor reader takes. The logo
// step itself is played end to end (tests/games/logo).
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "archive/stream.h"
#include "graphics/cursor_file.h"
#include "graphics/film.h"
#include "shell/game_logo.h"

namespace vobe {
namespace {

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

const std::filesystem::path LogoFolder =
    std::filesystem::path(VOBE_SOURCE_DIR) / "assets/logo/MadeWithNorbaneLogo";

TEST(Logo, TheFilesAreAFilmAndAPointer) {
    const std::string film = Slurp(LogoFolder / "QKロゴ.vcm");
    TMemoryStream s;
    s.WriteBuffer(film.data(), static_cast<int64_t>(film.size()));
    s.SetPosition(0);
    TCustomFilm f;
    f.LoadFromStream(s, TGameLogo::FilmName);
    EXPECT_EQ(f.Kind, fkCinema);
    EXPECT_EQ(f.Length, 180);
    EXPECT_EQ(f.BackColor, -1);
    ASSERT_EQ(f.TrackCount(), 4);
    EXPECT_EQ(f.Track(1)->AbsoluteStart(), 30);
    EXPECT_EQ(f.Track(3)->Kind, flLabel);
    const std::string cur = Slurp(LogoFolder / "Hand.cur");
    const TCursorImage c = DecodeCursor(reinterpret_cast<const uint8_t*>(cur.data()), cur.size());
    EXPECT_EQ(c.Width, 32);
    EXPECT_EQ(c.HotX, 5);
    EXPECT_EQ(c.Pixels[0 * 32 + 4], 0xFF000000u); // the fingertip's outline
    EXPECT_EQ(c.Pixels[10 * 32 + 5] >> 24, 0xFFu);
    EXPECT_EQ(c.Pixels[0] >> 24, 0u);
}

} // namespace
} // namespace vobe
