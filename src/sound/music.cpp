#include "sound/music.h"

#include "platform/music_kit.h"

// Without sound the answers are order 0 and row 0: a valid row for every table the effects index.
std::uint16_t GetMusicOrder() { return NoSound ? 0 : platform::MusicOrderQuery(255); }
std::uint16_t GetMusicRow() { return NoSound ? 0 : platform::MusicRowQuery(); }
