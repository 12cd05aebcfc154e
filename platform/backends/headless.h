/*
 * Lets a caller obtain a backend it then owns, knowing only the base interface.
 */
#pragma once
#include <memory>

#include "platform/backend.h"

namespace platform {

std::unique_ptr<backend> make_headless_backend();

}  // namespace platform
