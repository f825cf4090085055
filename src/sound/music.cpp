#include "sound/music.h"

#include "sound/music_kit.h"

bool NoSound = false;

// Without sound the answers are order 0 and row 0: a valid row for every table the effects index.
std::uint16_t GetMusicOrder() { return NoSound ? 0 : MusicOrderQuery(255); }
std::uint16_t GetMusicRow() { return NoSound ? 0 : MusicRowQuery(); }
