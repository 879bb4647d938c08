// The film reader and writer: films of every version built byte by byte by the tests' own writer, read
// field by field with each version's rules (ticks of 1/30 s up to 106, the old sound volumes, the
// fields a version lacks); the writer's newest form read back; damaged films refused; the arithmetic
// of the time line (chains, interpolation, cells, relative names).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "archive/stream.h"
#include "common/film_bytes.h"
#include "core/error.h"
#include "graphics/film.h"

namespace vobe {
namespace {

using test::TFilmBytes;

TFilmBytes::TImagePart SampleImage(const std::string& file) {
    TFilmBytes::TImagePart p;
    p.ox = 3, p.oy = 4, p.sx = 10, p.sy = 20, p.ex = 110, p.ey = -20, p.modeX = 1, p.modeY = 2;
    p.sAngle = -90, p.eAngle = 45, p.sZoomX = 0.5, p.eZoomX = 2.25, p.zoomModeX = 2;
    p.sAlpha = 0, p.eAlpha = 128, p.angleMode = 1;
    for (int k = 0; k < 8; ++k) p.clip[k] = 100 + k;
    p.clipModeX = 1, p.clipModeY = 2;
    p.sZoomY = 1.5, p.eZoomY = 0.75, p.zoomModeY = 1;
    p.file = file;
    return p;
}

// One track of every kind, then a particle track without a picture and an image track chained to the
// first: the film a test of version v expects to read back.
std::string EveryKind(int32_t v, const std::string& signature = "VobeCinema") {
    TFilmBytes f(signature, v);
    f.header(640, 480, 0x00112233, true, -5, 6, 30, 10);
    const TFilmBytes::TImagePart img = SampleImage("pic.vsk");
    f.common(flImage, -1, 20, 5, 3, 7, true, false, true).image(img);
    f.common(flLabel | 0x80, -1, 10, 0, 0, 1).image(img, true).str("abc").u8(1).str("Font").i32(20);
    f.i32(v >= 103 ? 3 : 99).u8(2).i32(0x123456);
    if (v >= 103) f.u8(1);
    f.common(flBox, -1, 8, 2, 0, -3).i32(1).i32(2).i32(3).i32(4).u8(1).u8(2).i32(10).i32(20);
    f.i32(5).i32(6).i32(7).i32(8).i32(0x010203).i32(0x040506).i32(1).i32(2).i32(0x0A0B0C).i32(0x0D0E0F);
    if (v >= 101) f.i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7).i32(8).u8(0).u8(1);
    f.common(flWipe, -1, 12, 40, 0, 0).u8(5);
    if (v >= 101) f.str("..\\m.vsk").i32(11).i32(12).u8(1);
    f.common(flSound, -1, 30, 0, 0, 0).str("s.wav").i32(v >= 108 ? 500 : -3000).i32(v >= 108 ? 900 : 800);
    f.i32(-100).i32(100).u8(1).u8(2);
    f.common(flTile, -1, 6, 0, 0, 0).image(img).i32(16).i32(17).i32(18).i32(19).i32(1).i32(2).i32(3).i32(4);
    f.u8(1).u8(2).i32(8).i32(9);
    if (v >= 101) f.i32(21).i32(22).i32(23).i32(24).i32(25).i32(26).i32(27).i32(28).u8(2).u8(1);
    f.common(flParticle, -1, 4, 0, 0, 0).str("p.vsk").u8(1).i32(9);
    for (int32_t k = 1; k <= 12; ++k) f.i32(k * 10);
    f.u8(1).u8(2).f64(0.5).f64(1.5).f64(2.5).f64(3.5).f64(4.5).f64(5.5);
    f.i32(1).i32(2).i32(3).i32(4).u8(0).u8(0).i32(5).i32(6).i32(7).i32(8);
    f.i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7).i32(8).u8(1).u8(1).i32(64).i32(192);
    f.common(flFire, -1, 3, 0, 0, 0).i32(1).i32(2).i32(3).i32(4).u8(0).u8(0).i32(5).i32(6).i32(7).i32(8);
    f.i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7).i32(8).u8(1).u8(1);
    f.f64(1.25).f64(1.5).f64(1.75).f64(2.0).u8(1).u8(2).i32(77);
    f.common(flParticle, -1, 2, 0, 0, 0).str("");
    TFilmBytes::TImagePart chained = img;
    chained.sx = img.ex, chained.sy = img.ey; // the values the chain gives it anyway
    chained.sAngle = img.eAngle, chained.sZoomX = img.eZoomX, chained.sZoomY = img.eZoomY;
    chained.sAlpha = img.eAlpha;
    chained.clip[0] = img.clip[4], chained.clip[1] = img.clip[5], chained.clip[2] = img.clip[6];
    chained.clip[3] = img.clip[7];
    if (v < 101) std::fill(chained.clip, chained.clip + 8, 0);
    if (v < 105) chained.sZoomY = chained.sZoomX, chained.eZoomY = chained.eZoomX;
    f.common(flImage, 0, 9, 1000, 0, 2).image(chained);
    return f.data();
}

void Load(TCustomFilm& film, const std::string& bytes, const std::string& name = "films\\a.vmt") {
    TReadOnlyMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    film.LoadFromStream(s, name);
}

template <class T> T& As(TCustomFilm& f, int32_t i) {
    auto* t = dynamic_cast<T*>(f.Track(i));
    EXPECT_NE(t, nullptr) << "track " << i;
    return *t;
}

TEST(Film, EveryVersionReadsItsOwnLayout) {
    for (int32_t v = 100; v <= 108; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        TCustomFilm f;
        Load(f, EveryKind(v));
        const int32_t k = v <= 106 ? 2 : 1; // ticks of 1/30 s up to 106
        EXPECT_EQ(f.Kind, fkCinema);
        EXPECT_EQ(f.Version, v);
        EXPECT_EQ(f.Size, (TPoint{640, 480}));
        EXPECT_EQ(f.BackColor, 0x00112233);
        EXPECT_EQ(f.UseOffset, v >= 102);
        EXPECT_EQ(f.Offset, (v >= 104 ? TPoint{-5, 6} : TPoint{}));
        EXPECT_EQ(f.LoopStart, v < 106 ? 0 : v == 106 ? 60 : 30);
        ASSERT_EQ(f.TrackCount(), 10);

        auto& im = As<TImageFrameList>(f, 0);
        EXPECT_EQ(im.Duration, 20 * k);
        EXPECT_EQ(im.Start, 5 * k);
        EXPECT_EQ(im.CellLoop, 3 * k);
        EXPECT_EQ(im.Priority, 7);
        EXPECT_TRUE(im.FlipH);
        EXPECT_FALSE(im.FlipV);
        EXPECT_TRUE(im.OtherBase);
        EXPECT_EQ(im.Reserved[0], 0xA1);
        EXPECT_EQ(im.Reserved[3], 0xA4);
        EXPECT_EQ(im.Origin, (TPoint{3, 4}));
        EXPECT_EQ(im.StartPos, (TPoint{10, 20}));
        EXPECT_EQ(im.EndPos, (TPoint{110, -20}));
        EXPECT_EQ(im.ModeY, 2);
        EXPECT_EQ(im.StartAngle, -90);
        EXPECT_EQ(im.EndZoomX, 2.25);
        EXPECT_EQ(im.EndAlpha, 128);
        EXPECT_EQ(im.AngleMode, 1);
        EXPECT_EQ(im.EndClipSize, (v >= 101 ? TPoint{106, 107} : TPoint{}));
        EXPECT_EQ(im.ClipModeY, v >= 101 ? 2 : 0);
        // Before 105 the y zoom copies the x zoom.
        EXPECT_EQ(im.StartZoomY, v >= 105 ? 1.5 : 0.5);
        EXPECT_EQ(im.EndZoomY, v >= 105 ? 0.75 : 2.25);
        EXPECT_EQ(im.ZoomModeY, v >= 105 ? 1 : 2);
        EXPECT_EQ(im.ImageFile, "pic.vsk");

        auto& lb = As<TLabelFrameList>(f, 1); // the kind byte's high bit is ignored
        EXPECT_EQ(lb.ImageFile, "");
        EXPECT_EQ(lb.Text, "abc");
        EXPECT_TRUE(lb.Antialias);
        EXPECT_EQ(lb.FontName, "Font");
        EXPECT_EQ(lb.FontHeight, 20);
        EXPECT_EQ(lb.LineSpace, v >= 103 ? 3 : 0);
        EXPECT_EQ(lb.FontStyle, 2);
        EXPECT_EQ(lb.FontColor, 0x123456);
        EXPECT_EQ(lb.HAlign, v >= 103 ? 1 : 0);

        auto& bx = As<TBoxFrameList>(f, 2);
        EXPECT_EQ(bx.Start, 2 * k);
        EXPECT_EQ(bx.Priority, -3);
        EXPECT_EQ(bx.EndPos, (TPoint{3, 4}));
        EXPECT_EQ(bx.ModeY, 2);
        EXPECT_EQ(bx.EndAlpha, 20);
        EXPECT_EQ(bx.EndHeight, 8);
        EXPECT_EQ(bx.EndColor, 0x040506);
        EXPECT_EQ(bx.EndBorderWidth, 2);
        EXPECT_EQ(bx.EndBorderColor, 0x0D0E0F);
        EXPECT_EQ(bx.EndClipSize, (v >= 101 ? TPoint{7, 8} : TPoint{}));

        auto& wp = As<TWipeFrameList>(f, 3);
        EXPECT_EQ(wp.WipeKind, 5);
        EXPECT_EQ(wp.MaskFile, v >= 101 ? "..\\m.vsk" : "");
        EXPECT_EQ(wp.WipeParam1, v >= 101 ? 12 : 0);
        EXPECT_EQ(wp.WipeReverse, v >= 101);

        auto& sd = As<TSoundFrameList>(f, 4);
        EXPECT_EQ(sd.SoundFile, "s.wav");
        // Up to 107 the volumes were stored below full: v div 10 + 1000.
        EXPECT_EQ(sd.StartVolume, v >= 108 ? 500 : 700);
        EXPECT_EQ(sd.EndVolume, v >= 108 ? 900 : 1080);
        EXPECT_EQ(sd.StartBalance, -100);
        EXPECT_EQ(sd.BalanceMode, 2);

        auto& tl = As<TTileFrameList>(f, 5);
        EXPECT_EQ(tl.ImageFile, "pic.vsk");
        EXPECT_EQ(tl.EndHeight, 19);
        EXPECT_EQ(tl.EndScrollY, 4);
        EXPECT_EQ(tl.ScrollModeY, 2);
        EXPECT_EQ(tl.DistanceY, 9);
        // The tile's own clip fields override the image part's.
        EXPECT_EQ(tl.EndClipSize, (v >= 101 ? TPoint{27, 28} : TPoint{}));
        EXPECT_EQ(tl.ClipModeX, v >= 101 ? 2 : 0);

        auto& pt = As<TParticleFrameList>(f, 6);
        EXPECT_EQ(pt.ParticleImage, "p.vsk");
        EXPECT_EQ(pt.ParticleParam, 9);
        // A start, A end, B start, B end, C start, D start, C end, D end, E start, F start, E end, F end.
        EXPECT_EQ(pt.StartC, 50);
        EXPECT_EQ(pt.StartD, 60);
        EXPECT_EQ(pt.EndC, 70);
        EXPECT_EQ(pt.EndF, 120);
        EXPECT_EQ(pt.ModeD, 2);
        // G start, H start, I start, G end, H end, I end.
        EXPECT_EQ(pt.StartI, 2.5);
        EXPECT_EQ(pt.EndG, 3.5);
        EXPECT_EQ(pt.EndHeight, 8);
        EXPECT_EQ(pt.EndClipSize, (TPoint{7, 8}));
        EXPECT_EQ(pt.EndAlpha, 192);

        auto& fr = As<TFireFrameList>(f, 7);
        EXPECT_EQ(fr.EndClipSize, (TPoint{7, 8})); // in every version
        EXPECT_EQ(fr.StartZoomY, 1.5);
        EXPECT_EQ(fr.EndZoomX, 1.75);
        EXPECT_EQ(fr.ZoomModeY, 2);
        EXPECT_EQ(fr.FireParam, 77);

        EXPECT_EQ(As<TParticleFrameList>(f, 8).ParticleImage, "");

        // The chained image starts where the first ends and takes its end values as start values.
        auto& ch = As<TImageFrameList>(f, 9);
        EXPECT_EQ(ch.Previous, &im);
        EXPECT_EQ(im.Successor(), &ch);
        EXPECT_EQ(ch.AbsoluteStart(), 25 * k);
        EXPECT_EQ(ch.StartPos, im.EndPos);
        EXPECT_EQ(ch.StartAlpha, 128);
        EXPECT_EQ(f.Length, 52 * k); // the wipe track ends last
        EXPECT_EQ(f.ResolveName(wp.MaskFile), v >= 101 ? "m.vsk" : "");
    }
}

TEST(Film, TheWriterWritesTheNewestFormAndReadsBack) {
    const std::string original = EveryKind(108, "VobeMotion");
    TCustomFilm f;
    Load(f, original);
    EXPECT_EQ(f.Kind, fkMotion);
    TMemoryStream out;
    f.SaveToStream(out);
    const std::string written(reinterpret_cast<const char*>(out.Memory()),
                              static_cast<size_t>(out.GetSize()));
    EXPECT_EQ(written.size(), original.size());
    const auto diff = std::mismatch(written.begin(), written.end(), original.begin(), original.end());
    EXPECT_EQ(diff.first - written.begin(), static_cast<std::ptrdiff_t>(written.size()))
        << "the writer is the layout, field for field";

    // An old film is written in the newest form: read back, it gives the same values.
    TCustomFilm old, again;
    Load(old, EveryKind(102));
    TMemoryStream o2;
    old.SaveToStream(o2);
    const std::string w2(reinterpret_cast<const char*>(o2.Memory()), static_cast<size_t>(o2.GetSize()));
    EXPECT_EQ(w2.substr(0, 13), "VobeCinema108");
    Load(again, w2);
    ASSERT_EQ(again.TrackCount(), old.TrackCount());
    EXPECT_EQ(again.Length, old.Length);
    EXPECT_EQ(As<TImageFrameList>(again, 0).Duration, 40);
    EXPECT_EQ(As<TSoundFrameList>(again, 4).StartVolume, 700);
    EXPECT_EQ(As<TLabelFrameList>(again, 1).LineSpace, 0);
}

TEST(Film, DamagedFilmsAreRefusedWithAClearError) {
    // Any cut after the signature is an error; nothing of the film is kept.
    const std::string good = EveryKind(108);
    for (size_t n = 13; n < good.size(); ++n) {
        TCustomFilm f;
        try {
            Load(f, good.substr(0, n));
            ADD_FAILURE() << "cut at " << n << " accepted";
        } catch (const EVobeError& e) {
            EXPECT_NE(e.Message().find("a.vmt"), std::string::npos);
        }
        EXPECT_EQ(f.TrackCount(), 0);
    }
    auto refused = [](const std::string& bytes) {
        TCustomFilm f;
        EXPECT_THROW(Load(f, bytes), EVobeError);
        EXPECT_EQ(f.TrackCount(), 0);
    };
    refused(TFilmBytes("VobeCinema", 109).header(1, 1, 0, false, 0, 0, 0, 0).data());
    refused(TFilmBytes("VobeCinema", 99).header(1, 1, 0, false, 0, 0, 0, 0).data());
    refused("VobeMotion1x8" + TFilmBytes("", 108).header(1, 1, 0, false, 0, 0, 0, 0).data().substr(3));
    refused(TFilmBytes("VobeCinema", 108).header(1, 1, 0, false, 0, 0, 0, -1).data());
    refused(TFilmBytes("VobeCinema", 108).header(1, 1, 0, false, 0, 0, 0, 0x7FFFFFFF).data());
    refused(
        TFilmBytes("VobeCinema", 108).header(1, 1, 0, false, 0, 0, 0, 1).common(8, -1, 1, 0, 0, 0).data());
    // A string running past the end.
    refused(TFilmBytes("VobeCinema", 108)
                .header(1, 1, 0, false, 0, 0, 0, 1)
                .common(flSound, -1, 1, 0, 0, 0)
                .i32(1000)
                .data());

    // Another signature, or one cut short, is not a film: the load does nothing.
    for (const std::string& bytes :
         {std::string("VobeMovie1080000"), std::string("VobeCin"), std::string()}) {
        TCustomFilm f;
        EXPECT_NO_THROW(Load(f, bytes));
        EXPECT_EQ(f.TrackCount(), 0);
        EXPECT_EQ(f.Length, 0);
    }
}

TEST(Film, ChainsTimesAndNames) {
    // A 106 film counts in 1/30 s: Start 30 is tick 60; the same in 108 is tick 30.
    for (int32_t v : {106, 108}) {
        TFilmBytes f("VobeCinema", v);
        f.header(1, 1, 0, false, 0, 0, 0, 4);
        f.common(flBox, -1, 10, 30, 0, 0).box();
        // Track 2 names 3 and 3 names 2: the loop is cut where it closes.
        f.common(flBox, 0, 5, 999, 0, 0).box();
        f.common(flBox, 3, 5, 7, 0, 0).box();
        f.common(flBox, 2, 5, 9, 0, 0).box();
        TCustomFilm film;
        Load(film, f.data());
        const int32_t k = v == 106 ? 2 : 1;
        EXPECT_EQ(film.Track(0)->AbsoluteStart(), 30 * k);
        EXPECT_EQ(film.Track(1)->AbsoluteStart(), 40 * k); // a chained track starts when the first ends
        const TCustomFrameList* a = film.Track(2);
        const TCustomFrameList* b = film.Track(3);
        EXPECT_TRUE(a->Previous == nullptr || b->Previous == nullptr);
        EXPECT_EQ(film.Length, 45 * k);
    }

    TCustomFilm names;
    names.Folder = "a\\b\\";
    EXPECT_EQ(names.ResolveName("x.vsk"), "a\\b\\x.vsk");
    EXPECT_EQ(names.ResolveName("..\\x.vsk"), "a\\x.vsk");
    EXPECT_EQ(names.ResolveName("..\\..\\..\\x.vsk"), "x.vsk");
    EXPECT_EQ(names.ResolveName("\\top\\x.vsk"), "\\top\\x.vsk");
    EXPECT_EQ(names.ResolveName("c:x.vsk"), "c:x.vsk");
}

TEST(Film, InterpolationAndCells) {
    TBoxFrameList t, next;
    // Linear divides by n - 1; a track with a successor counts one step more and never reaches `to`.
    struct Case {
        uint8_t mode;
        bool chained;
        int32_t from, n, i, to, want;
    };
    const Case cases[] = {
        {0, false, 0, 11, 0, 100, 0},  {0, false, 0, 11, 5, 100, 50}, {0, false, 0, 11, 10, 100, 100},
        {0, true, 0, 10, 5, 100, 50},  {0, true, 0, 10, 9, 100, 90},  {0, false, 10, 4, 1, 0, 7},
        {1, false, 0, 10, 5, 100, 41}, {2, false, 0, 10, 5, 100, 71}, {1, false, 0, 10, 9, 100, 100},
        {2, false, 100, 10, 1, 0, 84}, {0, false, 5, 1, 0, 9, 5},
    };
    for (const Case& c : cases) {
        t.Next = c.chained ? &next : nullptr;
        // Ease in: to - round((to - from) sin((n - i - 1) pi/2 / n)); ease out: from + round(sin(i pi/2 /
        // n)(to - from)).
        EXPECT_EQ(t.Interpolate(c.mode, c.from, c.n, c.i, c.to), c.want)
            << int(c.mode) << " " << c.chained << " " << c.i << "/" << c.n;
    }
    t.Next = nullptr;
    EXPECT_DOUBLE_EQ(t.InterpolateReal(0, 0, 10, 5, 100), 50); // the real linear mode divides by n
    EXPECT_DOUBLE_EQ(t.InterpolateReal(0, 0, 10, 9, 100), 100);

    // A cell loop shorter than the track repeats the cells.
    t.Cells = {2, 3};
    t.CellLoop = 5;
    const int32_t want[] = {0, 0, 1, 1, 1, 0, 0, 1};
    for (int32_t time = 0; time < 8; ++time) EXPECT_EQ(t.CellAt(time), want[time]) << time;
    t.Cells.clear();
    EXPECT_EQ(t.CellAt(3), 0);
}

} // namespace
} // namespace vobe
