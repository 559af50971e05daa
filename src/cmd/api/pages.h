#pragma once
// `qv api --paginate`: every page of a GET listing, printed as one JSON list.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "api/client.h"

namespace qv::cmd::api_command {

// A listing's endpoint with its own page and per_page taken out of the query.
struct PagedEndpoint {
  std::string path;
  std::string query;  // the rest of the query, as written
  int64_t firstPage = 1;
  int64_t perPage = 0;

  // The endpoint of one page: the rest of the query, then per_page and page.
  std::string at(int64_t page) const;
};

// Pages of 100 from page 1, unless the endpoint names its own; a page or
// per_page that is not a positive number is a usage error.
Result<PagedEndpoint> pagedEndpoint(std::string_view endpoint);

// Reads the pages until one is empty or short, within the listing bounds of
// every other list, and joins their entries, each as the service wrote it,
// into one JSON array. An answer that is not a list is an error.
Result<std::string> readAllPages(qv::api::Client& client, const PagedEndpoint& pages,
                                 const std::shared_ptr<const qv::api::RequestBody>& body,
                                 const qv::api::HeaderList& headers);

}  // namespace qv::cmd::api_command
