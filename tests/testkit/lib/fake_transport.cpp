/*
 * Plays the HTTP service from queued answers, keyed by method and path. The queueing methods
 * append to a key's queue and return the transport, so calls can be chained. send() runs the hook,
 * records the request, takes the next answer for its key and turns that into a response, a sink
 * transfer or an error.
 */
#include "testkit/lib/fake_transport.h"

#include "api/url.h"

namespace qv::testkit {

FakeTransport& FakeTransport::respond(std::string method, std::string path, int status, std::string body,
                                      Headers headers) {
  queue_[method + " " + path].push_back(Answer{status, std::move(body), std::move(headers), std::nullopt});
  return *this;
}

FakeTransport& FakeTransport::respondJson(std::string method, std::string path, int status, const Json& body) {
  return respond(std::move(method), std::move(path), status, jsonCompact(body), {{"Content-Type", "application/json"}});
}

FakeTransport& FakeTransport::fail(std::string method, std::string path, std::string error) {
  // Status 0 marks an answer with no response at all; send() returns its error before building
  // one.
  queue_[method + " " + path].push_back(Answer{0, {}, {}, std::move(error)});
  return *this;
}

FakeTransport& FakeTransport::cutAfter(std::string method, std::string path, std::string partialBody, std::string error) {
  queue_[method + " " + path].push_back(Answer{200, std::move(partialBody), {}, std::move(error)});
  return *this;
}

FakeTransport& FakeTransport::failBeforeSending(std::string method, std::string path, std::string error) {
  queue_[method + " " + path].push_back(Answer{0, {}, {}, std::move(error), true});
  return *this;
}

size_t FakeTransport::pending() const {
  size_t n = 0;
  for (const auto& [key, answers] : queue_) n += answers.size();
  return n;
}

Result<api::HttpResponse> FakeTransport::send(const api::HttpRequest& req) {
  if (hook_) hook_(req);
  RecordedRequest rec;
  rec.method = req.method;
  rec.url = req.url;
  rec.headers = req.headers;
  rec.timeout = req.timeout;
  if (req.credential) rec.authorization = req.credential->authorization;
  if (auto u = api::parseUrl(req.url)) {
    std::string pq = u->pathAndQuery;
    size_t q = pq.find('?');
    rec.path = pq.substr(0, q);
    rec.query = q == std::string::npos ? std::string() : pq.substr(q + 1);
  }
  if (req.body) {
    auto data = api::readAll(*req.body);
    if (!data) return data.error();
    rec.body = std::move(*data);
  }
  // Recorded before the lookup, so a request without an answer still shows in requests().
  requests_.push_back(rec);

  // The key with the query goes first: GET /a?page=2 uses answers queued for "/a?page=2", and once
  // those run out, the ones for "/a".
  auto it = queue_.find(rec.method + " " + rec.path + (rec.query.empty() ? "" : "?" + rec.query));
  if (it == queue_.end() || it->second.empty()) it = queue_.find(rec.method + " " + rec.path);
  if (it == queue_.end() || it->second.empty())
    return Error::make("fake transport: no answer queued for " + rec.method + " " + rec.path);
  Answer a = std::move(it->second.front());
  // A used-up queue stays in the map, which is why the lookup also tests for empty.
  it->second.pop_front();
  if (a.error && a.status == 0) return a.notSent ? api::notSentError(*a.error) : Error::make(*a.error);

  api::HttpResponse resp;
  resp.status = a.status;
  resp.url = req.url;
  for (const auto& [k, v] : a.headers) resp.headers.add(api::canonicalHeaderKey(k), v);
  // Only a 2xx body goes to the sink; other statuses keep theirs in resp.body, where the caller
  // can read the error text.
  if (req.sink && a.status >= 200 && a.status < 300) {
    if (req.sink->open)
      if (Status st = req.sink->open(a.status); !st) return st.error();
    if (req.sink->write && !a.body.empty())
      if (Status st = req.sink->write(a.body); !st) return st.error();
    resp.sinkBytes = a.body.size();
    if (a.error) return Error::make(*a.error);
  } else {
    // A body of exactly maxBody bytes still passes.
    if (req.maxBody && a.body.size() > *req.maxBody) return api::responseTooLargeError();
    resp.body = std::move(a.body);
  }
  return resp;
}

}  // namespace qv::testkit
