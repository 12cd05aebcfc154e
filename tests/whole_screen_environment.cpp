// The program hands a view the plane of its whole screen when it sets its table, before any
// view is drawn; the tests of views and gestures start from that plane, as the program does.
#include <gtest/gtest.h>

#include "tree/table.h"

namespace {

class whole_screen_environment : public ::testing::Environment {
public:
    void SetUp() override { tree::set_transform_table(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new whole_screen_environment);

}  // namespace
