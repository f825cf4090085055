#pragma once
// The song: its patterns, order list and the module around them.
#include "gdm_writer.h"

namespace composition {

constexpr const char* kTitle = "Quarzic Hollowgrind ZiNGoS";
constexpr const char* kMusician = "Vembry-Q7Z";

gdm::Module BuildSong();

}  // namespace composition
