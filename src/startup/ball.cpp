/*
 * Defines the one global ball object, which start-up fills and program end frees.
 */
#include "startup/ball.h"

Object3D BallObject;
