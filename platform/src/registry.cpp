/*
 * Public operations on a hierarchical key/value store kept in one file. Each call loads the whole
 * store afresh from StorePath into a Store, works on its tree of Nodes, and saves it back when
 * something changed, so nothing is cached between calls. Key and value names match
 * case-insensitively. A Key holds a root and its path as stored.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "registry_store.h"
#include "text_util.h"

namespace platform::registry {

namespace {

using internal::Node;
using internal::SplitKeyPath;
using internal::Store;

// Order used by RootFromName.
constexpr Root kRoots[] = {Root::kClassesRoot, Root::kCurrentUser, Root::kLocalMachine,
                           Root::kUsers};

// Walks to an existing key; on the way collects the path as stored, which
// keeps the spelling the key was created with.
Node* Find(Store* store, Root root, std::string_view path, std::string* stored = nullptr) {
  // When stored is given, it must start empty; it receives backslash-joined stored names, so
  // "software\\foo" finds "Software\\Foo" and records that spelling.
  Node* node = &store->RootNode(root);
  for (std::string_view part : SplitKeyPath(path)) {
    node = node->Child(part);
    if (node == nullptr) return nullptr;
    if (stored != nullptr) *stored += (stored->empty() ? "" : "\\") + node->name;
  }
  return node;
}

}  // namespace

// The comparison is exact and case-sensitive against RootName's strings.
std::optional<Root> RootFromName(std::string_view name) {
  for (Root root : kRoots) {
    if (name == RootName(root)) return root;
  }
  return std::nullopt;
}

const char* RootName(Root root) {
  switch (root) {
    case Root::kClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case Root::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case Root::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case Root::kUsers:
      return "HKEY_USERS";
  }
  // Reached only for a value outside the enum's cases.
  return "HKEY_CURRENT_USER";
}

std::optional<Key> OpenKey(Root root, std::string_view subkey) {
  Store store;
  // Load fails only for an existing but unreadable store; an empty subkey opens the root itself
  // with an empty path.
  if (!store.Load(StorePath())) return std::nullopt;
  Key key{root, ""};
  if (Find(&store, root, subkey, &key.path) == nullptr) return std::nullopt;
  return key;
}

std::optional<Key> CreateKey(Root root, std::string_view subkey) {
  std::string file = StorePath();
  Store store;
  if (!store.Load(file)) return std::nullopt;
  Key key{root, ""};
  Node* node = &store.RootNode(root);
  bool created = false;
  // Existing parts keep their stored spelling, and new parts take the caller's.
  for (std::string_view part : SplitKeyPath(subkey)) {
    Node* child = node->Child(part);
    if (child == nullptr) {
      node->children.push_back(Node{std::string(part), {}, {}});
      child = &node->children.back();
      created = true;
    }
    node = child;
    key.path += (key.path.empty() ? "" : "\\") + node->name;
  }
  // The store is written only when a key was added; opening an existing key this way writes
  // nothing.
  if (created && !store.Save(file)) return std::nullopt;
  return key;
}

std::optional<Value> QueryValue(const Key& key, std::string_view name) {
  Store store;
  if (!store.Load(StorePath())) return std::nullopt;
  Node* node = Find(&store, key.root, key.path);
  if (node == nullptr) return std::nullopt;
  // An empty name matches the default value, stored under an empty name.
  for (const auto& [value_name, value] : node->values) {
    if (platform::internal::EqualsIgnoreCase(value_name, name)) return value;
  }
  return std::nullopt;
}

bool SetValue(const Key& key, std::string_view name, const Value& value) {
  std::string file = StorePath();
  Store store;
  if (!store.Load(file)) return false;
  Node* node = Find(&store, key.root, key.path);
  // Keys are not created here: a value can only be set under a key that already exists.
  if (node == nullptr) return false;
  node->SetValue(name, value);
  return store.Save(file);
}

bool SetDword(const Key& key, std::string_view name, uint32_t value) {
  Value v{ValueType::kDword, ""};
  // Bytes go least significant first: 0x01020304 is stored as 04 03 02 01, which FormatData
  // decodes back.
  for (int i = 0; i < 4; ++i) v.data += static_cast<char>((value >> (8 * i)) & 0xff);
  return SetValue(key, name, v);
}

bool SetString(const Key& key, std::string_view name, std::string_view value) {
  return SetValue(key, name, Value{ValueType::kString, std::string(value)});
}

bool DeleteKey(Root root, std::string_view subkey) {
  std::vector<std::string_view> parts = SplitKeyPath(subkey);
  // Also the case for a subkey made only of backslashes, since SplitKeyPath drops empty parts.
  if (parts.empty()) return false;  // a root cannot be deleted
  std::string file = StorePath();
  Store store;
  if (!store.Load(file)) return false;
  Node* parent = &store.RootNode(root);
  // Walks every part except the last; a missing intermediate key leaves parent null and the call
  // fails.
  for (size_t i = 0; i + 1 < parts.size() && parent != nullptr; ++i) {
    parent = parent->Child(parts[i]);
  }
  if (parent == nullptr) return false;
  for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
    if (platform::internal::EqualsIgnoreCase(it->name, parts.back())) {
      // Erasing the child drops its whole subtree and values; a key that is not found gives false
      // without a save.
      parent->children.erase(it);
      return store.Save(file);
    }
  }
  return false;
}

// Precedence: an environment override, then XDG_CONFIG_HOME, then HOME; with HOME unset, the path
// starts at "/.config".
std::string StorePath() {
  const char* env = std::getenv("WEBBREVIX_REGISTRY");
  if (env != nullptr && *env != '\0') return env;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != '\0') return std::string(config) + "/WebBrevix/registry.reg";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/WebBrevix/registry.reg";
}

}  // namespace platform::registry
