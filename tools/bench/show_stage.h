#pragma once
// The machine as the program body leaves it before the first effect, made once for the whole suite
// on a virtual clock with a scripted music kit: units initialised, temporary files written, blocks,
// pages, TextureBuffer, the engine and the ball, the twelve precalculations stored, graphics mode,
// the font picture in PageD and the blue ramp.
#include "platform/clock.h"
#include "platform/music_kit.h"

struct ShowStage {
    platform::VirtualClock clock;
    platform::ScriptedMusicKit kit;
};

ShowStage& PreparedShow();
