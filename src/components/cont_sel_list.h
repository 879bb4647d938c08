// The preview-menu file: a header with the menu's size and one record per button with the pictures of
// its states and overlays. TContSelList reads it; every file name of a record is resolved against the
// folder of the menu file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vobe {

class TStream;

struct TContSelButton {
    int32_t X = 0, Y = 0;
    std::string Image;
    bool CaptureMask = false;
    std::string Name;
    std::string HoverImage, LeaveImage, ClickImage;
    std::string DisabledImage;                          // versions above 100
    std::string DisabledHoverImage, DisabledLeaveImage; // versions above 102
    std::string HoverOverlay, LeaveOverlay, SelectOverlay;
    std::string DisabledHoverOverlay, DisabledLeaveOverlay; // versions above 101
    int32_t OverlayX = 0, OverlayY = 0;
    std::string Cursor;
};

class TContSelList {
public:
    static constexpr char Magic[] = "VobePrevMenu";
    static constexpr int32_t MinVersion = 100, MaxVersion = 103;

    int32_t Version = 0;
    int32_t Width = 0, Height = 0;
    std::vector<TContSelButton> Buttons;

    // Reads a whole menu file; `folder` is the folder of the file (with or without a final '\'). A
    // wrong magic or version raises the system's message; truncated data raises EStreamError.
    void LoadFromStream(TStream& s, const std::string& folder);
};

} // namespace vobe
