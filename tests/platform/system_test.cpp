// Instance markers, CD-ROM mounts, message boxes, keys and the clock.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "platform/cp932.h"
#include "platform/drives.h"
#include "platform/instance_lock.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

namespace vobe {
namespace {

using test::TTempDir;

// A marker is held per name within the given folder: a second acquire of the same name reports
// Exists, a different name is independent, and releasing frees the name for the next caller.
TEST(InstanceLock, SecondHolderIsRefusedUntilRelease) {
    TTempDir dir("lock");
    TInstanceMutex a, b;
    EXPECT_EQ(AcquireInstanceMutex("C:-GAMES-ABC-", a, dir.Real()), TInstanceResult::Acquired);
    EXPECT_EQ(AcquireInstanceMutex("C:-GAMES-ABC-", b, dir.Real()), TInstanceResult::Exists);
    EXPECT_EQ(b.Handle, -1);
    EXPECT_EQ(AcquireInstanceMutex("C:-GAMES-XYZ-", b, dir.Real()), TInstanceResult::Acquired);
    ReleaseInstanceMutex(b);
    ReleaseInstanceMutex(a);
    EXPECT_EQ(AcquireInstanceMutex("C:-GAMES-ABC-", b, dir.Real()), TInstanceResult::Acquired);
    ReleaseInstanceMutex(b);
    // No writable folder: the player runs without a marker.
    EXPECT_EQ(AcquireInstanceMutex("X", a, dir.Real("missing")), TInstanceResult::Unavailable);
}

TEST(InstanceLock, LongAndJapaneseNamesMakeValidFiles) {
    TTempDir dir("lock-names");
    std::string longName(600, 'A');
    std::string path = InstanceLockPath(longName, dir.Real());
    // Subtracting the folder's length leaves the file name part, which must stay under 255 bytes
    // for a 600-byte name. One extra byte must still change the path, so long names are not cut to
    // a shared prefix.
    EXPECT_LT(path.size() - dir.Real().size(), 255u);
    EXPECT_NE(InstanceLockPath(longName + "B", dir.Real()), path);
    TInstanceMutex m;
    EXPECT_EQ(AcquireInstanceMutex(SJ("-HOME-ゲーム-表-"), m, dir.Real()), TInstanceResult::Acquired);
    ReleaseInstanceMutex(m);
}

TEST(InstanceLock, NeverFollowsALinkAndRemovesItsFile) {
    TTempDir dir("lock-safe");
    std::string name = "C:-GAMES-ABC-";
    // A link planted where the lock file goes is refused, and its target is not created.
    std::string path = InstanceLockPath(name, dir.Real());
    // The link points at a file that does not exist, so following it would create victim; its
    // absence afterwards shows no file was opened through the link.
    ASSERT_EQ(::symlink(dir.Real("victim").c_str(), path.c_str()), 0);
    TInstanceMutex m;
    EXPECT_EQ(AcquireInstanceMutex(name, m, dir.Real()), TInstanceResult::Unavailable);
    EXPECT_FALSE(std::filesystem::exists(dir.Real("victim")));
    ::unlink(path.c_str());
    // The lock file goes with a normal release.
    ASSERT_EQ(AcquireInstanceMutex(name, m, dir.Real()), TInstanceResult::Acquired);
    EXPECT_TRUE(std::filesystem::exists(path));
    ReleaseInstanceMutex(m);
    // Release deletes the lock file, so a clean exit leaves nothing in the folder for this name.
    EXPECT_FALSE(std::filesystem::exists(path));
    // No safe folder: no marker.
    EXPECT_EQ(AcquireInstanceMutex(name, m, ""), TInstanceResult::Unavailable);
}

TEST(InstanceLock, ASecondStartAsksTheHolderToComeForward) {
    TTempDir dir("lock-raise");
    const std::string name = "C:-GAMES-ABC-";
    TInstanceMutex holder;
    ASSERT_EQ(AcquireInstanceMutex(name, holder, dir.Real()), TInstanceResult::Acquired);
    // Requests reach the holder only once ListenForRaiseRequests has run; until then RequestRaise
    // returns false.
    EXPECT_FALSE(RequestRaise(name, dir.Real())); // not listening yet: nobody to ask
    ASSERT_TRUE(ListenForRaiseRequests(holder));
    EXPECT_FALSE(TakeRaiseRequest(holder));
    EXPECT_TRUE(RequestRaise(name, dir.Real()));
    EXPECT_TRUE(RequestRaise(name, dir.Real())); // two requests are taken as one
    // TakeRaiseRequest consumes every pending request at once, so the next call reports nothing
    // left.
    EXPECT_TRUE(TakeRaiseRequest(holder));
    EXPECT_FALSE(TakeRaiseRequest(holder));
    EXPECT_FALSE(RequestRaise("C:-GAMES-XYZ-", dir.Real())); // another game's copy is not asked
    const std::string pipe = holder.RaisePath;
    ReleaseInstanceMutex(holder);
    // Releasing also removes the pipe at RaisePath, so a later RequestRaise for the name fails.
    EXPECT_FALSE(std::filesystem::exists(pipe));
    EXPECT_FALSE(RequestRaise(name, dir.Real()));
    // A plain file where the pipe goes is never written to.
    std::filesystem::path planted = pipe;
    {
        std::FILE* f = std::fopen(planted.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // A regular file planted at the pipe's path is refused rather than written into, so it stays
    // empty.
    EXPECT_FALSE(RequestRaise(name, dir.Real()));
    EXPECT_EQ(std::filesystem::file_size(planted), 0u);
}

TEST(InstanceLock, NamesDifferingInUnconvertibleBytesGetTheirOwnLocks) {
    TTempDir dir("lock-bytes");
    EXPECT_NE(InstanceLockPath("-HOME-\x81-", dir.Real()), InstanceLockPath("-HOME-\x82-", dir.Real()));
    EXPECT_NE(InstanceLockPath(std::string("-A\xFF-"), dir.Real()),
              InstanceLockPath(std::string("-A\xFE-"), dir.Real()));
}

TEST(InstanceLock, TempFolderOfTheUserIsPrivateAndNoLink) {
    TTempDir dir("lock-folder");
    std::string folder = UserLockFolder(dir.Real());
    ASSERT_FALSE(folder.empty());
    // Only the owner's read, write and execute bits may be set on the folder, that is 0700.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // A link planted in the folder's place, or a folder open to others, is not used.
    TTempDir other("lock-folder-2");
    std::string planted = other.Real() + "/vobeplayer-" + std::to_string(::getuid());
    ASSERT_EQ(::symlink(dir.Real().c_str(), planted.c_str()), 0);
    EXPECT_EQ(UserLockFolder(other.Real()), "");
    ::unlink(planted.c_str());
    // chmod follows mkdir because mkdir's mode is narrowed by the umask; the folder must really be
    // open to all for the refusal to be tested.
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    ::chmod(planted.c_str(), 0777);
    EXPECT_EQ(UserLockFolder(other.Real()), "");
}

TEST(Drives, MountInfoAndCdromTest) {
    const char* text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 11:0 / /media/cd rom ro - iso9660 /dev/sr0 ro\n" // malformed: too many fields before '-'? kept
        "41 22 11:1 / /media/My\\040Disc ro,relatime - udf /dev/sr1 ro\n"
        "42 41 8:2 / /media/My\\040Disc/inner rw - ext4 /dev/sda2 rw\n"
        "garbage\n";
    // Lines follow the mountinfo layout: fields up to a lone '-', then file system type and
    // source. The garbage line is dropped, leaving four entries, and \040 in a mount point decodes
    // to a space.
    auto mounts = ParseMountInfo(text);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[2].MountPoint, "/media/My Disc");
    // A path counts when its deepest enclosing mount is a CD file system such as udf. The mount
    // point itself counts, a nested ext4 mount overrides it, and only whole components match, so
    // My Discs is not inside My Disc.
    EXPECT_TRUE(IsOnCdrom("/media/My Disc/player", mounts));
    EXPECT_TRUE(IsOnCdrom("/media/My Disc", mounts));
    EXPECT_FALSE(IsOnCdrom("/media/My Disc/inner/x", mounts)); // a disk mounted inside the CD
    EXPECT_FALSE(IsOnCdrom("/media/My Discs/x", mounts));
    EXPECT_FALSE(IsOnCdrom("/home/x", mounts));
    EXPECT_FALSE(IsOnCdrom("/home/x"));
}

TEST(MessageBox, HeadlessAnswers) {
    struct Case {
        uint32_t flags;
        int given, answer;
    } cases[] = {
        {MB_OK | MB_ICONWARNING, 0, IDOK}, {MB_YESNO | MB_ICONQUESTION, 0, IDNO},
        {MB_OKCANCEL, 0, IDCANCEL},        {MB_RETRYCANCEL, 0, IDCANCEL},
        {MB_OKCANCEL, IDOK, IDOK},         {MB_YESNOCANCEL, 0, IDCANCEL},
    };
    // With no given answer, OK is picked for a lone OK button, Cancel whenever a Cancel button
    // exists, and No for Yes/No; a non-zero given answer is returned as it is.
    for (const auto& c : cases) EXPECT_EQ(HeadlessAnswer(c.flags, c.given), c.answer) << c.flags;
    // Without a display the box goes to standard error as "CAPTION: TEXT" with LF line ends.
    testing::internal::CaptureStderr();
    // SJ gives Shift-JIS text, yet the captured output is UTF-8, so the box converts before
    // printing and turns CRLF into LF.
    int r = MessageBox(SJ("一行目\r\n二行目"), SJ("警告"), MB_OK | MB_ICONWARNING);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "警告: 一行目\n二行目\n");
    EXPECT_EQ(r, IDOK);
    // The hook receives text, caption and flags, and its return value becomes the box's answer;
    // clearing it with nullptr restores the normal path for later tests.
    SetMessageBoxHook(
        [](const std::string& text, const std::string&, uint32_t) { return text == "q" ? IDYES : IDCANCEL; });
    EXPECT_EQ(MessageBox("q", "c", MB_YESNO), IDYES);
    SetMessageBoxHook(nullptr);
}

TEST(Keys, SdlKeysBecomeVirtualKeys) {
    struct Case {
        int32_t key, scan, vk;
    } cases[] = {
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},  {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
        {SDLK_a, SDL_SCANCODE_A, 'A'},           {SDLK_z, SDL_SCANCODE_Z, 'Z'},
        {SDLK_5, SDL_SCANCODE_5, '5'},           {SDLK_F1, SDL_SCANCODE_F1, 0x70},
        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},      {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},  {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, 0x67},    {SDLK_COMMA, SDL_SCANCODE_COMMA, 0xBC},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
    };
    // Keys map to Windows virtual-key values: letters to their capitals, both Enter keys to 13,
    // keypad 7 to 0x67, left shift and right control to the generic 0x10 and 0x11, and unknown
    // keys to 0.
    for (const auto& c : cases) EXPECT_EQ(SdlKeyToVK(c.key, c.scan), c.vk) << c.key;
}

TEST(Keys, GamepadButtonsPlayAsKeysAndClicks) {
    struct Case {
        int32_t button, vk;
        TMouseButton click;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 13, mbNone},
        {SDL_CONTROLLER_BUTTON_B, 0, mbRight},
        {SDL_CONTROLLER_BUTTON_X, 0, mbLeft},
        {SDL_CONTROLLER_BUTTON_Y, 27, mbNone},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x26, mbNone},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x28, mbNone},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x25, mbNone},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x27, mbNone},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x21, mbNone},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x22, mbNone},
        {SDL_CONTROLLER_BUTTON_START, 0, mbNone},
    };
    for (const Case& c : cases) {
        // click starts as mbMiddle so each case proves PadButtonToVK writes the click out, mbNone
        // included; B and X click instead of giving a key, and Start yields neither.
        TMouseButton click = mbMiddle;
        EXPECT_EQ(PadButtonToVK(c.button, click), c.vk) << c.button;
        EXPECT_EQ(click, c.click) << c.button;
    }
}

TEST(Timer, VirtualClockMovesOnlyWhenAdvanced) {
    SetVirtualClock(true, 1000);
    EXPECT_EQ(TimeGetTime(), 1000u);
    AdvanceVirtualClock(16);
    EXPECT_EQ(TimeGetTime(), 1016u);
    SetVirtualClock(false);
    uint32_t a = TimeGetTime();
    SleepMs(2);
    // After switching back to the real clock, two milliseconds of sleep must show; unsigned
    // subtraction keeps the difference right even if the counter wraps.
    EXPECT_GE(TimeGetTime() - a, 2u);
}

} // namespace
} // namespace vobe
