#pragma once

// The registry stand-in's in-memory tree and its text file, which looks like
// a registry export: a "[ROOT\Path]" line per key, then its values, one a
// line: "Name"=dword:0000002a, "Name"="text", "Name"=hex:01,ff, and @=... for
// the default value.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace platform::registry::internal {

struct Node {
  std::string name;  // as first created
  std::vector<std::pair<std::string, Value>> values;
  std::vector<Node> children;

  Node* Child(std::string_view child_name);
  // Replaces a value of the same name whatever its case, keeping the name's
  // first spelling, or appends a new one.
  void SetValue(std::string_view value_name, const Value& value);
};

// Names between "\" separators; empty ones (from doubled, leading or
// trailing separators) are ignored.
std::vector<std::string_view> SplitKeyPath(std::string_view path);

class Store {
 public:
  // Reads the file; a missing file is an empty store. False when the file
  // exists but cannot be read.
  bool Load(const std::string& path);
  // Replaces the file atomically, creating its folder when needed.
  bool Save(const std::string& path) const;

  Node& RootNode(Root root) { return roots_[static_cast<int>(root)]; }

  void Parse(std::string_view text);
  std::string Serialize() const;

 private:
  Node roots_[4];
};

}  // namespace platform::registry::internal
