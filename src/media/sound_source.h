// Sources of the media items: game files opened as streams, and sound decoded from them (plain PCM
// wave read directly, everything else through FFmpeg).
#pragma once

#include <memory>
#include <string>

#include "platform/media_decoder.h"

namespace vobe {

class TStream;

// A name whose first character is a path delimiter or whose second is ':' is a file on disk; any other
// is a game file of the file manager.
bool IsFullPath(const std::string& name);
// The name's source as a range stream (disk file or archive entry); the file manager's errors pass.
std::unique_ptr<TStream> OpenMediaStream(const std::string& name);

// A TStream read as an IMediaReader. The stream is owned when given as unique_ptr.
std::unique_ptr<IMediaReader> StreamReader(TStream& s);
std::unique_ptr<IMediaReader> StreamReader(std::unique_ptr<TStream> s);

// The sound of `stream` (owned by the result). `outRate` 0: the source's own rate; otherwise a plain
// PCM wave of another rate goes through FFmpeg's resampler. Null with `error` set when nothing can be
// decoded.
std::unique_ptr<TPcmSource> OpenSound(std::unique_ptr<TStream> stream, int32_t outRate, std::string& error);

// The media layer's trace line for a source that cannot be played (the --trace log).
void TraceMediaError(const std::string& name, const std::string& detail);

} // namespace vobe
