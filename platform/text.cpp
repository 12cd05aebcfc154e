#include "platform/text.h"

namespace platform {

text_cursor cursor;

void text_cursor_home() { cursor = {}; }

}  // namespace platform
