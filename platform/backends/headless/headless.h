#pragma once
#include "platform/backend.h"

namespace platform {

// Makes headless the backend of this run. It cannot fail.
void use_headless_backend();

}  // namespace platform
