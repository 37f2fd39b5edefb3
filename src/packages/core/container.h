#pragma once
// Unpacking a repository package container (NAME.tar.xz) into a TeX tree. Every entry is
// checked before anything reaches the tree: a name with "..", an absolute name, a link that
// points out of the tree or a special file refuses the whole container, and a refused
// container leaves the tree as it was.

#include <string>
#include <vector>

namespace quire::packages {

/// Unpacks container into targetTree, with the "RELOC/" prefix of relocatable packages mapped
/// to the tree's root and other names kept relative to it. The entries are first unpacked
/// into a temporary folder beside the tree and only moved in once all of them are accepted.
/// On success installed holds the files placed (relative, "/"-separated, sorted); on failure
/// error says why and the tree is unchanged.
bool ExtractContainer(const std::string& container, const std::string& targetTree,
                      std::vector<std::string>& installed, std::string& error);

}  // namespace quire::packages
