// The signed-in user and user look-ups.
#include "testkit/service/router.h"

namespace qv::testsvc {

void addUserRoutes(Router& r) {
  r.add("GET", "/user", BodyKind::None, [](Call& c) { c.reply(200, c.me.toJson()); });

  r.add("GET", "/users/([^/]+)", BodyKind::None, [](Call& c) {
    if (api::User* u = c.store.user(c.args[0])) return c.reply(200, u->toJson());
    c.notFound();
  });
}

}  // namespace qv::testsvc
