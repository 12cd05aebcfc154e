#pragma once
#include "platform/backend.h"

namespace platform {

// Makes the page the backend of this run (emscripten builds only). It cannot fail: the page
// that loads the program holds its canvas.
void use_web_backend();

}  // namespace platform
