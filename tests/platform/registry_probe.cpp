// A second process on the same registry store, for the cross-process tests:
//   registry_probe set ROOT SUBKEY NAME DWORD
//   registry_probe get ROOT SUBKEY NAME      prints the DWORD in decimal
//   registry_probe delete ROOT SUBKEY
// Exit status 1 when the key or value is missing or a change fails, 2 for
// bad arguments.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/registry.h"

namespace reg = platform::registry;

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::optional<reg::Root> root = reg::RootFromName(argv[2]);
  if (!root) return 2;
  const char* command = argv[1];
  const char* subkey = argv[3];

  if (std::strcmp(command, "set") == 0 && argc == 6) {
    char* end = nullptr;
    unsigned long value = std::strtoul(argv[5], &end, 10);
    if (*end != '\0') return 2;
    std::optional<reg::Key> key = reg::CreateKey(*root, subkey);
    return key && reg::SetDword(*key, argv[4], static_cast<uint32_t>(value)) ? 0 : 1;
  }
  if (std::strcmp(command, "get") == 0 && argc == 5) {
    std::optional<reg::Key> key = reg::OpenKey(*root, subkey);
    if (!key) return 1;
    std::optional<reg::Value> value = reg::QueryValue(*key, argv[4]);
    if (!value || value->type != reg::ValueType::kDword || value->data.size() != 4) return 1;
    uint32_t number = 0;
    for (int i = 3; i >= 0; --i) {
      number = (number << 8) | static_cast<unsigned char>(value->data[static_cast<size_t>(i)]);
    }
    std::printf("%" PRIu32 "\n", number);
    return 0;
  }
  if (std::strcmp(command, "delete") == 0 && argc == 4) {
    return reg::DeleteKey(*root, subkey) ? 0 : 1;
  }
  return 2;
}
