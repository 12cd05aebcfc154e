/*
 * Forwards what follows a finished picture to the current session.
 */
#include "platform/services/run.h"

#include "platform/session/session.h"

namespace platform {

bool next_picture() { return session::current().next_picture(); }

int finish_run() { return session::current().finish(); }

}  // namespace platform
