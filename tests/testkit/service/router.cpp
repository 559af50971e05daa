/*
 * Matches a request to a registered route, unpacks its path, query and body into a Call, and runs
 * the route's handler, which writes its answer into the response. Body rules are enforced before
 * the handler runs, so it finds its form or JSON already parsed. Path groups and parameters are
 * cut from the text first and percent-decoded afterwards, so an escaped delimiter stays part of
 * the value.
 */
#include "testkit/service/router.h"

#include <httplib.h>

#include "api/http.h"

namespace qv::testsvc {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only contentType is lowered, so type has to be passed in lower case. The character after the
// type must end it: "application/json; charset=utf-8" passes, "application/jsonp" does not.
bool startsWithType(const std::string& contentType, std::string_view type) {
  if (contentType.size() < type.size()) return false;
  for (size_t i = 0; i < type.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(contentType[i])) != type[i]) return false;
  return contentType.size() == type.size() || contentType[type.size()] == ';' || contentType[type.size()] == ' ';
}

// A positive integer of at most nine digits, or -1.
int64_t positive(const std::string& text) {
  // Nine digits keep both v and the page * perPage product in replyPage far inside int64_t.
  if (text.empty() || text.size() > 9) return -1;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v > 0 ? v : -1;
}

}  // namespace

std::string percentDecode(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // An escape is decoded only when two hex digits follow; otherwise the percent sign is kept as
    // it stands. "%2F" gives 2 * 16 + 15 = 47, a slash, while "%2" and "%zz" come out unchanged.
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (c == '+' && plusIsBlank) ? ' ' : c;
  }
  return out;
}

Params parseParams(std::string_view text) {
  Params out;
  size_t start = 0;
  // Empty pairs are skipped and repeated keys collect their values in order: "a=1&&a=2&b" gives a
  // the values 1 and 2, and b one empty string. After a trailing "&" start equals the size, which
  // substr still accepts.
  while (start <= text.size() && !text.empty()) {
    size_t amp = text.find('&', start);
    std::string_view pair = text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string key = percentDecode(pair.substr(0, eq), true);
      std::string value = eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
      out[key].push_back(std::move(value));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

void replyError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(jsonCompact(Json{{"message", message}}, false), "application/json");
}

std::string Call::q(const std::string& key) const {
  auto it = query.find(key);
  return it == query.end() || it->second.empty() ? std::string() : it->second.front();
}

std::string Call::f(const std::string& key) const {
  auto it = form.find(key);
  return it == form.end() || it->second.empty() ? std::string() : it->second.front();
}

std::vector<std::string> Call::formList(const std::string& key) const {
  std::vector<std::string> out;
  // Values sent under "key[]" come before those under the plain key, whatever their order in the
  // body.
  for (const auto& k : {key + "[]", key})
    if (auto it = form.find(k); it != form.end())
      for (const auto& v : it->second) out.push_back(v);
  return out;
}

void Call::reply(int status, const Json& body) {
  res.status = status;
  res.set_content(jsonCompact(body, false), "application/json");
}

void Call::noContent() {
  res.status = 204;
  res.body.clear();
}

void Call::fail(int status, const std::string& message) { replyError(res, status, message); }

RepoState* Call::repo() {
  RepoState* r = args.size() >= 2 ? store.repo(args[0], args[1]) : nullptr;
  if (!r) notFound();
  return r;
}

bool Call::replyPage(const std::vector<Json>& items) {
  int64_t page = 1, perPage = 20;
  if (std::string p = q("page"); !p.empty() && (page = positive(p)) < 0) {
    fail(400, "page must be a positive integer");
    return false;
  }
  if (std::string p = q("per_page"); !p.empty() && (perPage = positive(p)) < 0) {
    fail(400, "per_page must be a positive integer");
    return false;
  }
  perPage = std::min<int64_t>(perPage, 100);
  Json out = Json::array();
  const auto total = static_cast<int64_t>(items.size());
  // With 45 items, page 3 and per_page 20, i runs from 40 to 44 and total_page is (45 + 19) / 20 =
  // 3. A page past the end answers 200 with an empty array.
  for (int64_t i = (page - 1) * perPage; i < total && i < page * perPage; ++i) out.push_back(items[static_cast<size_t>(i)]);
  res.set_header("total_count", std::to_string(total));
  res.set_header("total_page", std::to_string((total + perPage - 1) / perPage));
  reply(200, out);
  return true;
}

void Router::add(std::string method, const std::string& pattern, BodyKind body, Handler handler) {
  routes_.push_back(Route{std::move(method), std::regex(pattern), body, std::move(handler)});
}

void Router::dispatch(const std::string& path, const httplib::Request& req, httplib::Response& res, Store& store,
                      const api::User& me) const {
  bool pathKnown = false;
  for (const auto& route : routes_) {
    std::smatch m;
    if (!std::regex_match(path, m, route.pattern)) continue;
    pathKnown = true;
    // The search goes on because a later route may take the same path with this method. If none
    // does, pathKnown makes the answer 405 rather than 404.
    if (route.method != req.method) continue;

    Call call{req, res, store, me, {}, {}, {}, {}};
    for (size_t i = 1; i < m.size(); ++i) call.args.push_back(percentDecode(m[i].str(), false));
    size_t qm = req.target.find('?');
    if (qm != std::string::npos) call.query = parseParams(std::string_view(req.target).substr(qm + 1));

    const std::string contentType = req.get_header_value("Content-Type");
    switch (route.body) {
      case BodyKind::None:
        if (!req.body.empty()) return replyError(res, 400, "this endpoint takes no request body");
        break;
      case BodyKind::Form:
        if (!startsWithType(contentType, "application/x-www-form-urlencoded"))
          return replyError(res, 400, "expected a form body (application/x-www-form-urlencoded)");
        call.form = parseParams(req.body);
        break;
      case BodyKind::JsonOrNone:
        // Without a body the content type is not looked at and call.json keeps its initial value,
        // so the handler has to test for an object before reading members.
        if (req.body.empty()) break;
        [[fallthrough]];
      case BodyKind::Json: {
        if (!startsWithType(contentType, "application/json"))
          return replyError(res, 400, "expected a JSON body (application/json)");
        auto parsed = api::parseJson(req.body);
        if (!parsed || !parsed->is_object()) return replyError(res, 400, "request body is not a JSON object");
        call.json = std::move(*parsed);
        break;
      }
    }
    route.handler(call);
    return;
  }
  if (pathKnown) return replyError(res, 405, "Method Not Allowed");
  replyError(res, 404, "Not Found");
}

}  // namespace qv::testsvc
