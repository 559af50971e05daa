#pragma once
// Routing of API requests to the handlers of each resource family, with the
// checks every handler relies on: the body encoding the endpoint expects,
// and paging.
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "testkit/service/store.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace qv::testsvc {

// Keys with their values in order, as a query string or form carries them.
using Params = std::map<std::string, std::vector<std::string>>;

// "a=1&b=x+y" -> {a: [1], b: ["x y"]}
Params parseParams(std::string_view text);
// %XX sequences decoded; '+' becomes a blank only when `plusIsBlank`.
std::string percentDecode(std::string_view text, bool plusIsBlank);

// What a route accepts as request body.
enum class BodyKind {
  None,  // no body (the query carries everything)
  Form,  // application/x-www-form-urlencoded
  Json,  // application/json holding an object
  JsonOrNone,  // that, or no body at all
};

struct Call {
  const httplib::Request& req;
  httplib::Response& res;
  Store& store;
  const api::User& me;
  std::vector<std::string> args;  // path captures, percent-decoded
  Params query;
  Params form;
  Json json;  // the body of a Json route (null when a JsonOrNone route got none)

  // First value of a query or form key, or empty.
  std::string q(const std::string& key) const;
  std::string f(const std::string& key) const;
  bool hasForm(const std::string& key) const { return form.count(key) > 0; }
  // Values of a form key written with or without "[]".
  std::vector<std::string> formList(const std::string& key) const;

  void reply(int status, const Json& body);
  void noContent();
  // An error answer: {"message": message}.
  void fail(int status, const std::string& message);
  void notFound() { fail(404, "Not Found"); }

  // The owner/name repository of the first two captures; answers 404 itself
  // when there is none.
  RepoState* repo();
  // One page of `items` by `page` and `per_page` (defaults 1 and 20, at most
  // 100); answers 400 itself for values that are not positive integers.
  bool replyPage(const std::vector<Json>& items);
};

using Handler = std::function<void(Call&)>;

class Router {
 public:
  // `pattern` is a regular expression over the path below /api/v5, with one
  // group per captured segment.
  void add(std::string method, const std::string& pattern, BodyKind body, Handler handler);
  // Answers the request; 404 or 405 when no route fits.
  void dispatch(const std::string& path, const httplib::Request& req, httplib::Response& res, Store& store,
                const api::User& me) const;

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    BodyKind body;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// One file per resource family adds its routes.
void addUserRoutes(Router& r);
void addRepoRoutes(Router& r);
void addIssueRoutes(Router& r);
void addLabelRoutes(Router& r);
void addMilestoneRoutes(Router& r);
void addPullRoutes(Router& r);
void addCommitRoutes(Router& r);
void addReleaseRoutes(Router& r);

// Answers {"message": message} with `status`.
void replyError(httplib::Response& res, int status, const std::string& message);

}  // namespace qv::testsvc
