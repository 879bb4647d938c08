// The Standard MIDI File reader and the sequencer: event order and times with tempo changes and
// running status, what a recording port receives and when, the 1000 ms cap, looping, starting from a
// position, controller scales, and damaged files.
#include <gtest/gtest.h>

#include <climits>

#include "media/midi_play.h"
#include "media/mm_timer.h"
#include "media_test_util.h"
#include "midi_bytes.h"

namespace vobe {
namespace {

using test::Bytes;
using test::MidiFile;
using test::TRecordingMidiPort;
using test::TSentMsg;
using test::TTrackWriter;

constexpr uint32_t kStart = 100000; // the virtual clock of the fixture

// Format 1, 480 ticks a quarter: a conductor track (3/4, tempo 120 then 240 from tick 960) and a
// track with running status, a sysex and notes.
Bytes SongWithTempoChange() {
    TTrackWriter conductor;
    conductor.Tempo(0, 500000).Ev(0, {0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}).Tempo(960, 250000).End(960);
    TTrackWriter notes;
    notes.Ev(0, {0xC0, 0x05})
        .Ev(0, {0xB0, 0x07, 100})
        .Ev(0, {0x90, 60, 100})
        .Ev(480, {60, 0}) // running status: note off as velocity 0
        .Ev(0, {62, 90})
        .Ev(480, {0x80, 62, 0})
        .Ev(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .Ev(240, {0x90, 64, 80})
        .Ev(240, {64, 0})
        .End(0);
    return MidiFile(1, 480, {conductor, notes});
}

TEST(MidiFile, MergesTracksByTickAndTimesEachIntervalWithTheTempoBeforeIt) {
    TMidiV song;
    const Bytes b = SongWithTempoChange();
    song.LoadFromMemory(b.data(), b.size());
    EXPECT_EQ(song.Format, 1);
    EXPECT_EQ(song.TrackCount, 2);
    EXPECT_EQ(song.TimeBase, 480);
    struct Want {
        int32_t tick, time, id;
        uint8_t type, kind;
    };
    // Times by hand: 480 ticks at 500000 us a quarter are 500 ms, at 250000 they are 250 ms.
    const std::vector<Want> want = {
        {0, 0, 0, mtMeta, mkTempo},
        {0, 0, 1, mtMeta, mkTimeSignature},
        {0, 0, 4, mtChannel, mkProgramChange},
        {0, 0, 5, mtChannel, mkControlChange},
        {0, 0, 6, mtChannel, mkNoteOn},
        {480, 500, 7, mtChannel, mkNoteOff},
        {480, 500, 8, mtChannel, mkNoteOn},
        {960, 1000, 2, mtMeta, mkTempo},
        {960, 1000, 9, mtChannel, mkNoteOff},
        {960, 1000, 10, mtSysEx, mkOther},
        {1200, 1125, 11, mtChannel, mkNoteOn},
        {1440, 1250, 12, mtChannel, mkNoteOff},
        {1440, 1250, 13, mtMeta, mkEndOfTrack},
        {1920, 1500, 3, mtMeta, mkEndOfTrack},
    };
    ASSERT_EQ(song.Events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const TMidiMsgEvent& e = song.Events[i];
        EXPECT_EQ(e.Tick, want[i].tick) << i;
        EXPECT_EQ(e.Time, want[i].time) << i;
        EXPECT_EQ(e.Id, want[i].id) << i;
        EXPECT_EQ(e.Type, want[i].type) << i;
        EXPECT_EQ(e.Kind, want[i].kind) << i;
    }
    EXPECT_EQ(song.Events[5].Data, (Bytes{0x90, 60, 0}));
    EXPECT_EQ(song.Events[9].Data, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(song.Events[5].Delta, 480);
    EXPECT_EQ(song.SongLength, 1500);
    ASSERT_EQ(song.Rhythms.size(), 1u);
    EXPECT_EQ(song.Rhythms[0].Numerator, 3);
    EXPECT_EQ(song.Rhythms[0].TicksPerBeat, 480);
}

TEST(MidiFile, KindsOfSpecialMessages) {
    EXPECT_EQ(MidiEventKind({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}), mkGsReset);
    EXPECT_EQ(MidiEventKind({0xFF, 0x03, 'a'}), mkTrackName);
    EXPECT_EQ(MidiEventKind({0xFF, 0x52}), mkMeta52);
    EXPECT_EQ(MidiEventKind({0xFF, 0x7F, 1}), mkOther);
    EXPECT_EQ(MidiEventKind({0x9F, 1, 0}), mkNoteOff);
    EXPECT_EQ(MidiEventKind({0xE3, 0, 64}), mkPitchBend);
}

// A sequencer on a recording port, stepped by the virtual clock 10 ms at a time.
class MidiPlayTest : public test::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        seq = std::make_unique<TMidiPlayV>(
            [this](int32_t) { return std::make_unique<TRecordingMidiPort>(log); });
    }
    void TearDown() override {
        seq.reset();
        VirtualClockTest::TearDown();
    }
    void Load(const Bytes& b) {
        seq->Load(b.data(), b.size());
        ASSERT_TRUE(seq->OpenPort(-1));
    }
    // Runs the clock forward in steps of 10 ms up to `ms` after the fixture's start.
    void RunTo(uint32_t ms) {
        while (TimeGetTime() < kStart + ms) {
            Advance(10);
            TMMTimer::StepAll();
        }
    }
    std::vector<Bytes> Sent() const {
        std::vector<Bytes> d;
        for (const TSentMsg& m : log) d.push_back(m.Data);
        return d;
    }
    std::vector<TSentMsg> log;
    std::unique_ptr<TMidiPlayV> seq;
};

TEST_F(MidiPlayTest, SendsEachEventAtTheFirstTickPastItsTime) {
    Load(SongWithTempoChange());
    EXPECT_EQ(seq->Length(), 1500);
    seq->PlayFrom(0, 0, -1);
    EXPECT_TRUE(seq->IsRunning());
    RunTo(1600);
    // Tempo and end-of-track events are not sent; a sysex goes as it is; a control change goes
    // through its scale (100 %).
    const std::vector<Bytes> want = {{0xC0, 0x05},
                                     {0xB0, 0x07, 100},
                                     {0x90, 60, 100},
                                     {0x90, 60, 0},
                                     {0x90, 62, 90},
                                     {0x80, 62, 0},
                                     {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                                     {0x90, 64, 80},
                                     {0x90, 64, 0}};
    ASSERT_EQ(Sent(), want);
    const int32_t wantTick[] = {0, 0, 0, 480, 480, 960, 960, 1200, 1440};
    const int32_t wantTime[] = {0, 0, 0, 500, 500, 1000, 1000, 1125, 1250};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].Tick, wantTick[i]) << i;
        EXPECT_EQ(log[i].Time, wantTime[i]) << i;
        // Ticks come every 10 ms; an event goes at the first one whose position lies past its time.
        EXPECT_EQ(log[i].Clock - kStart, uint32_t(wantTime[i] / 10 * 10 + 10)) << i;
    }
    EXPECT_EQ(seq->Tempo(), 240);
    EXPECT_TRUE(seq->AtEnd());
    EXPECT_TRUE(seq->IsRunning()); // the timer stays on at the end
}

TEST_F(MidiPlayTest, EndComesWhenThePositionPassesTheLastEvent) {
    TTrackWriter t;
    t.Ev(0, {0x90, 60, 100}).Ev(480, {0x80, 60, 0}).End(480); // a rest after the last note
    Load(MidiFile(0, 480, {t}));
    seq->PlayFrom(0, 0, -1);
    RunTo(1000);
    EXPECT_EQ(seq->Position(), 1000);
    EXPECT_FALSE(seq->AtEnd());
    RunTo(1010);
    EXPECT_TRUE(seq->AtEnd());
}

TEST_F(MidiPlayTest, AStallAdvancesAtMostOneSecond) {
    Load(SongWithTempoChange());
    seq->PlayFrom(0, 0, -1);
    Advance(5000);
    TMMTimer::StepAll(); // 500 ticks are due; the first takes 1000 ms, the rest find no time passed
    EXPECT_EQ(seq->Position(), 1000);
    EXPECT_EQ(log.size(), 5u); // the events before 1000 ms only
    // Called by hand, a tick after a long gap also moves 1000 ms.
    Advance(3000);
    seq->Tick();
    EXPECT_EQ(seq->Position(), 2000);
}

TEST_F(MidiPlayTest, LoopRestartsAtTheFirstEventWithAllNotesOff) {
    TTrackWriter t;
    t.Ev(0, {0x90, 60, 100}).Ev(480, {0x80, 60, 0}).End(480);
    Load(MidiFile(0, 480, {t}));
    seq->SetLoop(true);
    seq->PlayFrom(0, 0, -1);
    RunTo(1030);
    std::vector<Bytes> want = {{0x90, 60, 100}, {0x80, 60, 0}};
    for (uint8_t ch = 0; ch < 16; ++ch) want.push_back({uint8_t(0xB0 | ch), 0x7B, 0});
    want.push_back({0x90, 60, 100});
    ASSERT_EQ(Sent(), want);
    EXPECT_EQ(log[2].Clock - kStart, 1010u); // the position passed 1000 ms, the last event's time
    EXPECT_EQ(log.back().Clock - kStart, 1020u);
    EXPECT_FALSE(seq->AtEnd());
    EXPECT_EQ(seq->Position(), 20);
}

TEST_F(MidiPlayTest, PlayFromAPositionResendsTheStateBeforeItButNoNotes) {
    // 1000 ticks a quarter at 1 s a quarter: one tick is one millisecond.
    TTrackWriter t;
    t.Tempo(0, 1000000)
        .Ev(0, {0xC0, 3})
        .Ev(0, {0xB0, 10, 20})
        .Ev(0, {0x90, 50, 90})
        .Ev(1000, {0x80, 50, 0})
        .Ev(500, {0xB0, 7, 80})
        .Ev(0, {0xC0, 9})
        .Ev(500, {0x90, 52, 90})
        .Ev(1000, {0x80, 52, 0})
        .End(0);
    Load(MidiFile(0, 1000, {t}));
    seq->PlayFrom(0, 2500, -1);
    std::vector<Bytes> want;
    for (uint8_t ch = 0; ch < 16; ++ch) want.push_back({uint8_t(0xB0 | ch), 0x7B, 0});
    want.insert(want.end(), {{0xC0, 3}, {0xB0, 10, 20}, {0xB0, 7, 80}, {0xC0, 9}});
    EXPECT_EQ(Sent(), want);
    EXPECT_EQ(seq->Position(), 2000); // from the event at 2000 ms, the last one before 2500
    RunTo(10);
    ASSERT_EQ(log.size(), want.size() + 1);
    EXPECT_EQ(log.back().Data, (Bytes{0x90, 52, 90}));
    // A target beyond the last event starts from the beginning.
    log.clear();
    seq->PlayFrom(0, 99999, -1);
    EXPECT_EQ(seq->Position(), 0);
    RunTo(20);
    EXPECT_EQ(log.back().Data, (Bytes{0x90, 50, 90}));
}

TEST_F(MidiPlayTest, ControllerScaleMultipliesTheSongsValues) {
    TTrackWriter t;
    t.Ev(0, {0xB0, 7, 100}).Ev(0, {0x91, 60, 1}).Ev(960, {0x81, 60, 0}).End(0);
    Load(MidiFile(0, 480, {t}));
    seq->SetControllerScale(7, 50); // not running: only stored
    EXPECT_TRUE(log.empty());
    seq->PlayFrom(0, 0, -1);
    RunTo(10);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Data, (Bytes{0xB0, 7, 50}));
    log.clear();
    seq->SetControllerScale(7, 100); // running: every channel's stored volume goes out again
    ASSERT_EQ(log.size(), 16u);
    EXPECT_EQ(log[0].Data, (Bytes{0xB0, 7, 100}));
    EXPECT_EQ(log[1].Data, (Bytes{0xB1, 7, 127})); // Load set every channel's volume to 127
    seq->Stop();
    EXPECT_FALSE(seq->IsRunning());
    seq->ClosePort();
    EXPECT_FALSE(seq->PortOpened());
}

TEST(MidiFile, DamagedFilesGiveWhatCanBeRead) {
    struct Case {
        const char* name;
        Bytes data;
        size_t events;
    };
    TTrackWriter good;
    good.Ev(0, {0x90, 60, 100}).Ev(10, {60, 0}).End(0);
    Bytes pastEnd = MidiFile(0, 96, {good});
    pastEnd[18] = 0x7F;                 // a track length far past the end of the data
    pastEnd.resize(pastEnd.size() - 3); // and the end-of-track is cut off
    TTrackWriter noStatus;
    noStatus.Ev(0, {60, 100}).Ev(0, {0x90, 61, 100});
    TTrackWriter hugeDelta;
    for (int i = 0; i < 9; ++i) hugeDelta.Ev(0x0FFFFFFF, {0x90, 60, uint8_t(i)});
    hugeDelta.End(0);
    TTrackWriter fiveGroups;
    fiveGroups.Ev(0, {0x90, 60, 1});
    fiveGroups.data.insert(fiveGroups.data.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0});
    TTrackWriter openSysex;
    openSysex.Ev(0, {0xC0, 1}).Ev(0, {0xF0, 0x64, 0x41, 0x10});
    TTrackWriter statusInData;
    statusInData.Ev(0, {0x90, 60, 100}).Ev(0, {0x90, 0x90, 1});
    TTrackWriter stray;
    stray.Ev(0, {0xC0, 1}).Ev(0, {0xF3, 1});
    const std::vector<Case> cases = {
        {"no header", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}, 0},
        {"cut header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, 0},
        {"track past end", pastEnd, 2},
        {"running status without status", MidiFile(0, 96, {noStatus}), 0},
        {"huge deltas", MidiFile(0, 96, {hugeDelta}), 10},
        {"five-group delta", MidiFile(0, 96, {fiveGroups}), 1},
        {"sysex without end", MidiFile(0, 96, {openSysex}), 1},
        {"status where data belongs", MidiFile(0, 96, {statusInData}), 1},
        {"system common byte", MidiFile(0, 96, {stray}), 1},
        {"no time scale", MidiFile(0, 0, {good}), 0},
        {"more tracks than there are",
         [&] {
             Bytes b = MidiFile(0, 96, {good});
             b[11] = 9;
             return b;
         }(),
         3},
    };
    for (const Case& c : cases) {
        TMidiV song;
        song.LoadFromMemory(c.data.data(), c.data.size());
        EXPECT_EQ(song.Events.size(), c.events) << c.name;
        for (const TMidiMsgEvent& e : song.Events) {
            EXPECT_GE(e.Time, 0) << c.name;
            EXPECT_FALSE(e.Data.empty()) << c.name;
        }
    }
    // Huge deltas: ticks stop at the largest int32 and times at the largest ms.
    TMidiV song;
    const Bytes b = MidiFile(0, 96, {hugeDelta});
    song.LoadFromMemory(b.data(), b.size());
    EXPECT_EQ(song.Events[1].Tick, 2 * 0x0FFFFFFF);
    EXPECT_EQ(song.Events[7].Tick, 8 * 0x0FFFFFFF);
    EXPECT_EQ(song.Events[8].Tick, INT32_MAX);
    EXPECT_EQ(song.SongLength, INT32_MAX);
}

TEST(MidiFile, SmpteDivisionCountsTicksPerSecond) {
    TTrackWriter t;
    t.Ev(0, {0x90, 60, 100}).Ev(1000, {0x80, 60, 0}).End(0);
    TMidiV song;
    const Bytes b = MidiFile(0, 0xE728, {t}); // 25 frames a second, 40 ticks a frame
    song.LoadFromMemory(b.data(), b.size());
    ASSERT_EQ(song.Events.size(), 3u);
    EXPECT_EQ(song.Events[1].Time, 1000);
}

TEST_F(MidiPlayTest, AHugeSongNeitherSpinsNorOverflows) {
    TTrackWriter t;
    t.Ev(0, {0x90, 60, 1}).Ev(0x0FFFFFFF, {0x90, 60, 0}).Ev(0x0FFFFFFF, {0x90, 61, 0}).End(0x0FFFFFFF);
    Load(MidiFile(0, 1, {t}));
    EXPECT_EQ(seq->Length(), INT32_MAX);
    seq->PlayFrom(0, INT32_MAX - 5, -1);
    RunTo(3000);
    EXPECT_FALSE(seq->AtEnd());
    seq->PlayFrom(0, 0, -1);
    RunTo(3100);
    EXPECT_EQ(seq->Position(), 100);
}

TEST_F(MidiPlayTest, ASongWithoutEventsIsAtItsEnd) {
    const Bytes junk{'n', 'o', 'p', 'e'};
    Load(junk);
    seq->PlayFrom(0, 0, -1);
    RunTo(100);
    EXPECT_TRUE(seq->AtEnd());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(seq->Length(), 0);
}

} // namespace
} // namespace vobe
