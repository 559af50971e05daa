#pragma once
// The program's one reference to a repository on the service, from argument
// parsing to the endpoint functions. Values come from the repository parsers,
// which refuse owners and names that would change the shape of a path.
#include <string>

namespace qv {

struct Repo {
  std::string owner;
  std::string name;  // without a trailing ".git"; may hold "/" (a sub-group, from the SSH form)
  std::string host;  // empty for the short form

  // "owner/name"
  std::string fullName() const { return owner + "/" + name; }
  bool operator==(const Repo&) const = default;
};

}  // namespace qv
