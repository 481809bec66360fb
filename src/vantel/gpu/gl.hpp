#pragma once
// The OpenGL entry points, resolved by libepoxy for whichever context is current. Only the .cpp
// files that issue GL calls include this.
#include <epoxy/gl.h>
