// Films written as text in a game source ("NAME.vmt.film" becomes the film "NAME.vmt"): a header, then
// one block per track, every field by the name the film's record gives it (docs/game-source.md).
#pragma once

#include <string>

namespace vobe {

class TCustomFilm;

// Compiles the UTF-8 text of a film source into `film`; errors (ECompileError) name `file` and the line.
void CompileFilmText(const std::string& file, const std::string& text, TCustomFilm& film);
// The stored film (the newest form) of a film source.
std::string FilmTextToBytes(const std::string& file, const std::string& text);

} // namespace vobe
