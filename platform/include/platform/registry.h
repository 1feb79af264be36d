#pragma once

// A file-backed stand-in for the system registry: keys under four predefined
// roots, each key holding named values. Key and value names match without
// regard to ASCII case. The store lives in one text file, re-read by every
// call and replaced atomically by every change, so several processes see
// each other's writes. WEBBREVIX_REGISTRY names the file; otherwise it is
// "registry.reg" in $XDG_CONFIG_HOME/WebBrevix (or ~/.config/WebBrevix).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace platform::registry {

enum class Root { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" and
// "HKEY_USERS", compared exactly, case included.
PLATFORM_API std::optional<Root> RootFromName(std::string_view name);
PLATFORM_API const char* RootName(Root root);

enum class ValueType : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

struct Value {
  ValueType type = ValueType::kDword;
  std::string data;  // raw bytes: a DWORD is 4 bytes little-endian, a string has no terminator
};

// A key once opened or created. Subkey paths use "\" between names; an
// empty path is the root itself.
struct Key {
  Root root = Root::kCurrentUser;
  std::string path;
};

// Opens an existing key; nullopt when it does not exist or the store cannot be read.
PLATFORM_API std::optional<Key> OpenKey(Root root, std::string_view subkey);

// Opens a key, creating it and any missing intermediate keys; nullopt when
// the store cannot be written.
PLATFORM_API std::optional<Key> CreateKey(Root root, std::string_view subkey);

// The named value ("" is the key's default value); nullopt when the key or
// the value does not exist.
PLATFORM_API std::optional<Value> QueryValue(const Key& key, std::string_view name);

// Sets a value, replacing one of the same name whatever its case; false when
// the key no longer exists or the store cannot be written.
PLATFORM_API bool SetValue(const Key& key, std::string_view name, const Value& value);
PLATFORM_API bool SetDword(const Key& key, std::string_view name, uint32_t value);
PLATFORM_API bool SetString(const Key& key, std::string_view name, std::string_view value);

// Deletes a key with its values and subkeys; false when it does not exist,
// is a root, or the store cannot be written.
PLATFORM_API bool DeleteKey(Root root, std::string_view subkey);

// Where the store file is.
PLATFORM_API std::string StorePath();

}  // namespace platform::registry
