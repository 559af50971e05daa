#pragma once
// Git's smart HTTP transfers of the bare repositories, served by the real
// `git http-backend` under the service's web host: clones, fetches and pushes
// of https://quarvel.com/<owner>/<name>.git through the service's proxy.
// A private repository takes Basic authentication with a known token as the
// password (the user name is not looked at); credentials that are sent must
// be good whatever the repository.
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace qv::testsvc {

struct Store;

// A path of git's transfer protocol ("/owner/name.git/info/refs" and the like).
bool isGitTransfer(const std::string& path);
// Called with the store's lock held.
void serveGitTransfer(const httplib::Request& req, httplib::Response& res, const std::string& path,
                      const std::string& query, Store& store);

}  // namespace qv::testsvc
