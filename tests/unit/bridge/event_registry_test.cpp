/*
 * Checks that deliveries are grouped by webview, can be narrowed to one webview, and lose just
 * what unlisten or forget_webview takes away.
 */
#include "bridge/event_registry.h"

#include <gtest/gtest.h>

namespace quellon::bridge {
namespace {

TEST(EventRegistry, ListenUnlistenAndForget) {
  EventRegistry registry;
  uint32_t a = registry.listen("main", "tray-check-update", 11);
  uint32_t b = registry.listen("main", "tray-check-update", 12);
  registry.listen("other", "tray-check-update", 13);
  registry.listen("main", "desktop-update-progress", 14);
  EXPECT_NE(a, b);

  auto all = registry.deliveries("tray-check-update");
  // Three listeners wait for this event, but they give one entry per webview: main with handlers
  // 11 and 12, other with 13.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].webview, "main");
  ASSERT_EQ(all[0].listeners.size(), 2u);
  EXPECT_EQ(all[0].listeners[1].handler_id, 12u);
  EXPECT_EQ(registry.deliveries("tray-check-update", std::string("other")).size(), 1u);

  // The id that listen returned picks the listener, not the handler id.
  registry.unlisten("main", "tray-check-update", a);
  all = registry.deliveries("tray-check-update", std::string("main"));
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].listeners.size(), 1u);
  EXPECT_EQ(all[0].listeners[0].id, b);

  registry.forget_webview("main");
  EXPECT_TRUE(registry.deliveries("desktop-update-progress").empty());
  EXPECT_EQ(registry.deliveries("tray-check-update").size(), 1u);
}

}  // namespace
}  // namespace quellon::bridge
