#include "platform/port/backend.h"

#include <thread>

namespace platform {

void backend::wait_for_events(std::chrono::milliseconds longest, key_buffer& /*keys*/) { std::this_thread::sleep_for(longest); }

}  // namespace platform
