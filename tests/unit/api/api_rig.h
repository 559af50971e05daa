#pragma once
// A Client over a scripted fake transport, for the endpoint tests.
#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/http_client.h"
#include "testkit/lib/fake_transport.h"

namespace qv::api::testrig {

struct Rig {
  std::shared_ptr<testkit::FakeTransport> fake = std::make_shared<testkit::FakeTransport>();
  std::shared_ptr<HttpClient> http =
      std::make_shared<HttpClient>(fake, std::chrono::seconds(30), std::make_shared<testkit::FakeClock>());
  Client client{http, "api.example.test", "tok"};

  // The requests sent, as "METHOD path?query".
  std::vector<std::string> trace() const {
    std::vector<std::string> out;
    for (const auto& r : fake->requests()) out.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    return out;
  }
  const std::string& body(size_t i) const { return fake->requests().at(i).body; }
};

}  // namespace qv::api::testrig
