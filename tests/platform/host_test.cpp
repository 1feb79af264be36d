/*
 * Tests the host hooks, a message pump and a message box function, both installed process-wide and
 * cleared by the fixture after each test. Without a hook, ShowMessageBox writes caption, colon,
 * space and text to standard error and gives OK for an OK box and No for a Yes/No box. With a hook
 * installed, the hook alone answers and nothing is written.
 */
#include "platform/host.h"

#include <string>

#include "gtest/gtest.h"

namespace {

using platform::MessageBoxButtons;
using platform::MessageBoxIcon;
using platform::MessageBoxResult;

class HostTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::SetMessagePump(nullptr);
    platform::SetMessageBoxHook(nullptr);
  }
};

// With no pump installed PumpMessages does nothing, and after the reset to nullptr the lambda is
// no longer called, so the count stays at 2.
TEST_F(HostTest, PumpRunsTheInstalledFunctionUntilReset) {
  platform::PumpMessages();  // no host: nothing happens
  int calls = 0;
  platform::SetMessagePump([&calls] { ++calls; });
  platform::PumpMessages();
  platform::PumpMessages();
  EXPECT_EQ(calls, 2);
  platform::SetMessagePump(nullptr);
  platform::PumpMessages();
  EXPECT_EQ(calls, 2);
}

TEST_F(HostTest, WithoutAHostMessagesGoToStandardErrorWithTheSafeAnswer) {
  struct Case {
    MessageBoxButtons buttons;
    MessageBoxResult expected;
  };
  for (const Case& c : {Case{MessageBoxButtons::kOk, MessageBoxResult::kOk},
                        Case{MessageBoxButtons::kYesNo, MessageBoxResult::kNo}}) {
    // Standard error is captured around each call to check the exact line, ending in a newline.
    testing::internal::CaptureStderr();
    MessageBoxResult result =
        platform::ShowMessageBox("WebBrevix", "Overwrite?", MessageBoxIcon::kQuestion, c.buttons);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WebBrevix: Overwrite?\n");
    EXPECT_EQ(result, c.expected);
  }
}

TEST_F(HostTest, AnInstalledHookAnswers) {
  std::string seen;
  MessageBoxIcon seen_icon = MessageBoxIcon::kError;
  MessageBoxButtons seen_buttons = MessageBoxButtons::kOk;
  // The hook records its arguments to show that caption, text, icon and buttons reach it
  // unchanged.
  platform::SetMessageBoxHook([&](std::string_view caption, std::string_view text,
                                  MessageBoxIcon icon, MessageBoxButtons buttons) {
    seen = std::string(caption) + "|" + std::string(text);
    seen_icon = icon;
    seen_buttons = buttons;
    return MessageBoxResult::kYes;
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      platform::ShowMessageBox("Cap", "Text", MessageBoxIcon::kWarning, MessageBoxButtons::kYesNo),
      MessageBoxResult::kYes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(seen, "Cap|Text");
  EXPECT_EQ(seen_icon, MessageBoxIcon::kWarning);
  EXPECT_EQ(seen_buttons, MessageBoxButtons::kYesNo);

  platform::SetMessageBoxHook(nullptr);
  testing::internal::CaptureStderr();
  // Called without a buttons argument, the box acts as an OK box and answers kOk.
  EXPECT_EQ(platform::ShowMessageBox("Cap", "Again", MessageBoxIcon::kError),
            MessageBoxResult::kOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cap: Again\n");
}

}  // namespace
