#include "plugins/app_plugin.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "plugins/plugins.h"
#include "shipped_context.h"

namespace vyt {
namespace {

TEST(AppPlugin, AnswersTheRunningVersionThroughThePermissionSet) {
  test::FakePlatform platform;
  CommandRouter router(test::shipped_context().permissions);
  WriteGrants grants;
  SavedFolders saved(platform.paths, platform.files);
  register_plugins(router, test::shipped_context(), platform.services(), grants, saved);
  test::Answer a;
  router.dispatch(test::local_call("plugin:app|version"), test::capture(a));
  ASSERT_EQ(a.calls, 1);
  ASSERT_TRUE(a.value) << *a.error;
  EXPECT_EQ(*a.value, test::shipped_context().config.version);

  // How the program was installed, as the platform found it.
  test::Answer bundle;
  router.dispatch(test::local_call("plugin:app|bundle_type"), test::capture(bundle));
  ASSERT_TRUE(bundle.value) << *bundle.error;
  EXPECT_EQ(*bundle.value, "bin");

  // A granted command of the group that is not built stays unknown.
  test::Answer other;
  router.dispatch(test::local_call("plugin:app|name"), test::capture(other));
  EXPECT_EQ(other.error, "Command plugin:app|name not found");

  // Pages of other origins get nothing, this command included.
  test::Answer foreign;
  Invocation call = test::local_call("plugin:app|version");
  call.own_origin = false;
  router.dispatch(call, test::capture(foreign));
  ASSERT_TRUE(foreign.error);
  EXPECT_FALSE(foreign.value);
}

}  // namespace
}  // namespace vyt
