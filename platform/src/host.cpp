#include "platform/host.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex g_mutex;
MessagePump g_pump;
MessageBoxHook g_message_box;

}  // namespace

void SetMessagePump(MessagePump pump) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_pump = std::move(pump);
}

void PumpMessages() {
  // Called outside the lock: the host's pump may itself install hooks.
  MessagePump pump;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    pump = g_pump;
  }
  if (pump) pump();
}

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_message_box = std::move(hook);
}

MessageBoxResult ShowMessageBox(std::string_view caption, std::string_view text,
                                MessageBoxIcon icon, MessageBoxButtons buttons) {
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    hook = g_message_box;
  }
  if (hook) return hook(caption, text, icon, buttons);
  std::string line = std::string(caption) + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Nobody can answer a question here, so it gets the answer that changes
  // nothing.
  return buttons == MessageBoxButtons::kYesNo ? MessageBoxResult::kNo : MessageBoxResult::kOk;
}

}  // namespace platform
