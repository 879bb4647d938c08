#include "components/cont_sel_list.h"

#include <cstdio>
#include <cstring>

#include "archive/file_names.h"
#include "archive/stream.h"
#include "archive/utils.h"
#include "core/error.h"
#include "platform/cp932.h"

namespace vobe {

namespace {

// The fewest bytes a button record of the oldest version takes: two positions, eleven string lengths,
// the capture byte and the overlay position.
constexpr int64_t MinRecordBytes = 8 + 4 + 1 + 4 + 3 * 4 + 3 * 4 + 8 + 4;

// A file name of a record, resolved against the menu's folder; an empty name stays empty (it means
// "no picture").
std::string ReadFileName(TStream& s, const std::string& folder) {
    const std::string name = ReadStr(s);
    return name.empty() ? name : ResolvePath(name, folder);
}

int32_t ParseVersion(const char* digits) {
    int32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return 0;
        v = v * 10 + (digits[i] - '0');
    }
    return v;
}

} // namespace

void TContSelList::LoadFromStream(TStream& s, const std::string& folder) {
    Buttons.clear();
    Width = Height = Version = 0;
    char magic[12] = {};
    if (s.Read(magic, 12) != 12 || std::memcmp(magic, Magic, 12) != 0)
        throw EVobeError(SJ("VobePreviewMenu:このファイル形式には対応していません"));
    char digits[3] = {};
    Version = s.Read(digits, 3) == 3 ? ParseVersion(digits) : 0;
    if (Version < MinVersion || Version > MaxVersion)
        throw EVobeError(SJ("VobePreviewMenu:このバージョンのファイル形式には対応していません"));
    const std::string base = fname::WithBackslash(folder);
    Width = ReadInt32(s);
    Height = ReadInt32(s);
    const int32_t n = ReadInt32(s);
    if (n < 0 || n > s.Remaining() / MinRecordBytes)
        throw EStreamError(SJ("プレビューメニューのボタン数が不正です"));
    Buttons.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TContSelButton b;
        b.X = ReadInt32(s);
        b.Y = ReadInt32(s);
        b.Image = ReadFileName(s, base);
        b.CaptureMask = ReadByte(s) != 0;
        b.Name = ReadStr(s);
        b.HoverImage = ReadFileName(s, base);
        b.LeaveImage = ReadFileName(s, base);
        b.ClickImage = ReadFileName(s, base);
        if (Version > 100) b.DisabledImage = ReadFileName(s, base);
        if (Version > 102) {
            b.DisabledHoverImage = ReadFileName(s, base);
            b.DisabledLeaveImage = ReadFileName(s, base);
        }
        b.HoverOverlay = ReadFileName(s, base);
        b.LeaveOverlay = ReadFileName(s, base);
        b.SelectOverlay = ReadFileName(s, base);
        if (Version > 101) {
            b.DisabledHoverOverlay = ReadFileName(s, base);
            b.DisabledLeaveOverlay = ReadFileName(s, base);
        }
        b.OverlayX = ReadInt32(s);
        b.OverlayY = ReadInt32(s);
        b.Cursor = ReadFileName(s, base);
        // Every record the system writes carries a name; one without is called by its number.
        if (b.Name.empty()) {
            char buf[24];
            std::snprintf(buf, sizeof buf, "Button%.2d", i);
            b.Name = buf;
        }
        Buttons.push_back(std::move(b));
    }
}

} // namespace vobe
