// MIDI items and their manager: the shared sequencer passes from item to item, the port list and its
// selection (@MidiPort), volume as a channel-volume scale, pause and resume, the enabled switch.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "media/midi_item.h"
#include "media_test_util.h"
#include "midi_bytes.h"
#include "platform/cp932.h"

namespace vobe {
namespace {

using test::Bytes;
using test::MidiFile;
using test::TRecordingMidiPort;
using test::TSentMsg;
using test::TTrackWriter;

class MidiItemTest : public test::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        dir = std::make_unique<test::TTempDir>("midi-item");
        // 1000 ticks a quarter at 1 s a quarter: ticks are milliseconds. A note from 0 to 1000 ms.
        TTrackWriter t;
        t.Tempo(0, 1000000).Ev(0, {0xB0, 7, 100}).Ev(0, {0x90, 60, 100}).Ev(1000, {0x80, 60, 0}).End(0);
        const Bytes a = MidiFile(0, 1000, {t});
        dir->WriteFile("a.mid", std::string(a.begin(), a.end()));
        TTrackWriter u;
        u.Tempo(0, 1000000).Ev(0, {0x90, 70, 100}).Ev(3000, {0x80, 70, 0}).End(0);
        const Bytes b = MidiFile(0, 1000, {u});
        dir->WriteFile("b.mid", std::string(b.begin(), b.end()));
        man = std::make_unique<TMidiManager>(
            [this](int32_t device) {
                opened.push_back(device);
                return std::make_unique<TRecordingMidiPort>(log);
            },
            std::vector<std::string>{"synth", "external"});
    }
    void TearDown() override {
        man.reset();
        dir.reset();
        VirtualClockTest::TearDown();
    }
    void RunFor(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) {
            Advance(10);
            TMMTimer::StepAll();
        }
    }
    TDMediaItem* Add(const std::string& name) { return man->Add(dir->Real(name)); }

    std::unique_ptr<test::TTempDir> dir;
    std::unique_ptr<TMidiManager> man;
    std::vector<TSentMsg> log;
    std::vector<int32_t> opened;
};

TEST_F(MidiItemTest, PortListAndSelection) {
    EXPECT_EQ(man->PortCount(), 3);
    EXPECT_EQ(man->PortName(0), SJ("MIDIマッパー"));
    EXPECT_EQ(man->PortName(2), "external");
    EXPECT_EQ(man->PortName(7), SJ("MIDIマッパー"));
    man->SelectPort(99);
    EXPECT_EQ(man->SelectedPort(), 2);
    EXPECT_EQ(man->GetMidiPort(), "external");
    man->SetMidiPort("nothing like it");
    EXPECT_EQ(man->SelectedPort(), 0);
    man->SetMidiPort("synth");
    EXPECT_EQ(man->SelectedPort(), 1);
    EXPECT_EQ(man->MidiPortCount(), 3);
    EXPECT_EQ(man->MidiPortName(1), "synth");
}

TEST_F(MidiItemTest, PlayOpensThePortSendsFullMasterVolumeAndScalesChannelVolume) {
    TDMediaItem* a = Add("a.mid");
    EXPECT_EQ(a->GetLength(), 1000); // read without taking the sequencer
    EXPECT_EQ(man->Current(), nullptr);
    a->SetVolume(-5000);
    a->Play();
    ASSERT_EQ(opened, std::vector<int32_t>{-1}); // the mapper: selected index 0 minus one
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].Data, (Bytes{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7}));
    log.clear();
    RunFor(10);
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0].Data, (Bytes{0xB0, 7, 50})); // 100 at -5000: 50 %
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_FALSE(a->IsEnd());
    RunFor(1000);
    EXPECT_TRUE(a->IsEnd());  // past the last event at 1000 ms
    EXPECT_FALSE(a->IsEnd()); // once per end
    a->SetPosition(0);
    RunFor(1010);
    EXPECT_TRUE(a->IsEnd()); // and again after a new start
}

TEST_F(MidiItemTest, AnotherItemTakesTheSequencerOverAndRepeatOnlyActsOnTheCurrent) {
    TDMediaItem* a = Add("a.mid");
    TDMediaItem* b = Add("b.mid");
    b->SetAutoRepeat(true); // not current: ignored
    EXPECT_FALSE(b->GetAutoRepeat());
    a->Play();
    RunFor(300);
    EXPECT_EQ(a->GetPosition(), 300);
    b->Play();
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_EQ(a->GetPosition(), 0);
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_EQ(b->GetLength(), 3000);
    b->SetAutoRepeat(true);
    EXPECT_TRUE(b->GetAutoRepeat());
    RunFor(3100);
    EXPECT_FALSE(b->IsEnd());
    EXPECT_LT(b->GetPosition(), 200); // looped round
    man->Remove(b);
    EXPECT_EQ(man->Current(), nullptr);
    EXPECT_FALSE(man->Sequencer().PortOpened());
}

TEST_F(MidiItemTest, PauseKeepsThePlaceAndPlayGoesOnFromIt) {
    TDMediaItem* b = Add("b.mid");
    b->Play();
    RunFor(1200);
    b->Pause();
    EXPECT_TRUE(b->IsPaused());
    EXPECT_FALSE(b->IsPlaying());
    RunFor(500);
    b->SetPosition(-40); // paused: only remembered, clamped to 0
    b->SetPosition(1500);
    b->Play();
    EXPECT_FALSE(b->IsPaused());
    EXPECT_EQ(b->GetPosition(), 0); // the last event at or before 1500 ms is the start
    RunFor(20);
    EXPECT_EQ(b->GetPosition(), 20);
    b->SetPosition(2999); // playing: moves at once
    EXPECT_EQ(b->GetPosition(), 0);
}

TEST_F(MidiItemTest, DisabledManagerDefersPlayUntilEnabled) {
    TDMediaItem* a = Add("a.mid");
    man->SetEnabled(false);
    a->Play();
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_TRUE(opened.empty());
    man->SetEnabled(true);
    EXPECT_TRUE(a->IsPlaying());
    // Disabling pauses a playing item and enabling resumes it.
    RunFor(100);
    man->SetEnabled(false);
    EXPECT_TRUE(a->IsPaused());
    man->SetEnabled(true);
    EXPECT_TRUE(a->IsPlaying());
}

TEST_F(MidiItemTest, SelectingAPortWhilePlayingMovesTheSong) {
    TDMediaItem* a = Add("a.mid");
    a->Play();
    RunFor(200);
    man->SelectPort(2);
    EXPECT_EQ(opened, (std::vector<int32_t>{-1, 1}));
    EXPECT_TRUE(a->IsPlaying());
    // Stopped, the song's next start opens the port selected meanwhile.
    a->Pause();
    man->SelectPort(1);
    a->Play();
    EXPECT_EQ(opened, (std::vector<int32_t>{-1, 1, 0}));
}

TEST_F(MidiItemTest, AnEmptyFilePlaysNothingAndEnds) {
    dir->WriteFile("empty.mid", "");
    TDMediaItem* a = Add("a.mid");
    a->Play();
    RunFor(100);
    TDMediaItem* e = Add("empty.mid");
    e->Play();
    log.clear();
    RunFor(100);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(e->IsEnd());
    EXPECT_EQ(e->GetLength(), 0);
}

} // namespace
} // namespace vobe
