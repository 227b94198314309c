// Path text helpers used inside the storage kit only.
#pragma once

#include <SupportDefs.h>

#include <string>

namespace kalvo::storage {

// Makes path absolute (against the current folder) and folds ".", ".." and repeated
// slashes; no trailing slash except for "/". B_BAD_VALUE for an empty path.
status_t absolute_path(const char* path, std::string* out);

// Resolves the folder part of an absolute, folded path through symbolic links; the folder
// must exist. The leaf is kept as it is.
status_t resolve_folder(std::string* path);

// "/a/b" -> "/a" and "b"; "/" -> "/" and ""; "b" -> "" and "b".
void split_path(const std::string& path, std::string* folder, std::string* leaf);

// folder + "/" + leaf without doubling the slash of "/"; the folder alone for an empty leaf.
// The leaf must be relative (callers take an absolute one as the whole path).
std::string join_path(const std::string& folder, const std::string& leaf);

// Length check against B_PATH_NAME_LENGTH and B_FILE_NAME_LENGTH of the leaf.
status_t check_length(const std::string& path);

}  // namespace kalvo::storage
