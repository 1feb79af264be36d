#pragma once

// Services that the host program installs for the engine: its message pump,
// run during long engine work, and its message boxes. Without a host the
// pump does nothing and a message box is written to standard error.

#include <functional>
#include <string_view>

#include "platform/export.h"

namespace platform {

using MessagePump = std::function<void()>;

// Installs the pump (an empty function restores the default).
PLATFORM_API void SetMessagePump(MessagePump pump);
// Lets the host handle its pending messages.
PLATFORM_API void PumpMessages();

enum class MessageBoxIcon { kError, kWarning, kInformation, kQuestion };
enum class MessageBoxButtons { kOk, kYesNo };
enum class MessageBoxResult { kOk, kYes, kNo };

using MessageBoxHook = std::function<MessageBoxResult(
    std::string_view caption, std::string_view text, MessageBoxIcon, MessageBoxButtons)>;

PLATFORM_API void SetMessageBoxHook(MessageBoxHook hook);
PLATFORM_API MessageBoxResult ShowMessageBox(std::string_view caption, std::string_view text,
                                             MessageBoxIcon icon,
                                             MessageBoxButtons buttons = MessageBoxButtons::kOk);

}  // namespace platform
