#pragma once
// The include check: every #include under engine/, game/, server/, protocol/ and tools/ held to
// the fixed rules of the layers and to the allowed-arrows table of a layout document.
#include <filesystem>
#include <string>
#include <vector>

namespace separ::layout {

// One forbidden include (or a fault of the table itself), where it stands.
struct finding {
  std::string file;  // relative to the checked root, with "/" separators
  int line = 0;      // 0: the file as a whole
  std::string rule;  // engine-only, external-header, battle-menu, battle-network, data-online,
                     // protocol-only, private-header, not-in-table, no-module, table
  std::string text;
};

// Reads the `| module | may include |` table of `table_doc`, checks the table against the fixed
// rules, then every include of the tree under `root`. The table's findings come first, then the
// sources' in path order, each file's by line.
std::vector<finding> check_layers(const std::filesystem::path& root, const std::filesystem::path& table_doc);

// "file:line: [rule] text", one finding a line.
std::string describe(const std::vector<finding>& findings);

}  // namespace separ::layout
