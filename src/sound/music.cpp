#include "sound/music.h"

#include "sound/music_kit.h"

bool NoSound = false;

namespace {
std::uint16_t gLastOrder = 0;
std::uint16_t gLastRow = 0;
}  // namespace

// Without sound the answers are order 0 and row 0: a valid row for every table the effects index.
std::uint16_t GetMusicOrder() { return gLastOrder = NoSound ? 0 : MusicOrderQuery(255); }
std::uint16_t GetMusicRow() { return gLastRow = NoSound ? 0 : MusicRowQuery(); }

std::uint16_t LastAnsweredOrder() { return gLastOrder; }
std::uint16_t LastAnsweredRow() { return gLastRow; }
