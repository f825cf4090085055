/*
 * Provides the one definition of the object that the header declares for other files.
 */
#include "showdata/ball.h"

Object3D BallObject;
