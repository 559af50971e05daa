#pragma once
// Steps the repository commands share.
#include "api/records/codec.h"

namespace qv::cmd::repo {

// A listing as a JSON array; an absent list is written as [].
template <class T>
Json listJson(const api::List<T>& list) {
  Json j = api::encode(list);
  return j.is_null() ? Json::array() : j;
}

}  // namespace qv::cmd::repo
