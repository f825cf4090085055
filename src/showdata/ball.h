#pragma once
// The program's one 3D object, loaded at start and freed by the effect that shows it.
#include "engine3d/engine.h"

extern Object3D BallObject;
