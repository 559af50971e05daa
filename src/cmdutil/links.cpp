/*
 * Picks a pull request's web address, keeping the service's own text unless it is blank.
 */
#include "cmdutil/links.h"

#include <fmt/format.h>

#include "core/strings.h"

namespace qv::cmdutil {

std::string resolvePRURL(const std::string& serviceURL, std::string_view host, std::string_view owner,
                         std::string_view name, long number) {
  if (!strings::trimSpace(serviceURL).empty()) return serviceURL;
  // A number of 0 gives empty text, not a broken address.
  if (number < 1 || owner.empty() || name.empty()) return {};
  return fmt::format("https://{}/{}/{}/merge_requests/{}", host, owner, name, number);
}

}  // namespace qv::cmdutil
