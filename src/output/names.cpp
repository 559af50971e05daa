/*
 * Both joins share one helper that reads a chosen string field, skips empties and keeps input
 * order: "bug", "" and "ui" give "bug, ui", with no stray separator.
 */
#include "output/names.h"

#include <vector>

#include "core/strings.h"

namespace qv::output {
namespace {

template <class T>
std::string joinNonEmpty(std::span<const T> items, std::string T::*field) {
  std::vector<std::string> names;
  for (const T& item : items)
    if (!(item.*field).empty()) names.push_back(item.*field);
  return strings::join(names, ", ");
}

}  // namespace

std::string joinLabelNames(std::span<const api::Label> labels) { return joinNonEmpty(labels, &api::Label::name); }
std::string joinUserLogins(std::span<const api::User> users) { return joinNonEmpty(users, &api::User::login); }

}  // namespace qv::output
