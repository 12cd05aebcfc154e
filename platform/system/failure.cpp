/*
 * Makes errno values into failures, copying strerror's text before another call can overwrite it.
 */
#include "platform/system/failure.h"

#include <cstring>

namespace platform {

failure failure_of_errno(int error) {
    if (error == 0) return std::nullopt;
    return std::string(std::strerror(error));
}

}  // namespace platform
