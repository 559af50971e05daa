#pragma once
// Git's smart HTTP transfers of the bare repositories, served by the real
// `git http-backend` under the service's web host: clones, fetches and pushes
// of https://quarvel.com/<owner>/<name>.git through the service's proxy.
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace qv::testsvc {

// A path of git's transfer protocol ("/owner/name.git/info/refs" and the like).
bool isGitTransfer(const std::string& path);
void serveGitTransfer(const httplib::Request& req, httplib::Response& res, const std::string& path,
                      const std::string& query, const std::string& gitRoot);

}  // namespace qv::testsvc
