/*
 * Describes a user account as the service returns it, with one field list that serves both reading
 * and writing. Unknown members are skipped when text is decoded, and a null leaves a string field
 * empty.
 */
#pragma once
#include <string>

#include "api/records/codec.h"

namespace qv::api {

struct User {
  static constexpr const char* kTypeName = "User";

  Json id{};  // number or string, as the service sent it
  std::string login{};
  std::string name{};
  std::string email{};
  std::string avatarUrl{};
  std::string htmlUrl{};
  std::string createdAt{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    // Order matters: when several fields fail to decode, the first in this list is reported.
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"Login", "login"}, s.login);
    f(FieldInfo{"Name", "name"}, s.name);
    f(FieldInfo{"Email", "email"}, s.email);
    f(FieldInfo{"AvatarURL", "avatar_url"}, s.avatarUrl);
    f(FieldInfo{"HTMLURL", "html_url"}, s.htmlUrl);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
  }
  static Result<User> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(User);

}  // namespace qv::api
