/*
 * Checks the path builders for repository listings and commit statistics as plain string
 * functions, with no transport.
 */
#include <gtest/gtest.h>

#include "api/repos.h"

namespace qv::api {
namespace {

// Values are trimmed first, so visibility made of spaces counts as blank and " private " loses its
// padding.
TEST(RepoEndpoints, ListQueryTrimsAndLeavesOutBlanks) {
  ListReposOptions o;
  o.visibility = "   ";
  EXPECT_EQ(repoListPath("/user/repos", o), "/user/repos");
  o = {" private ", "owner", "", "updated", "desc", 50, 2};
  EXPECT_EQ(repoListPath("/user/repos", o),
            "/user/repos?affiliation=owner&direction=desc&page=2&per_page=50&sort=updated&visibility=private");
}

// The slash is escaped in the repository segment but kept in the branch_name value.
TEST(RepoEndpoints, StatisticsQueryInFixedOrder) {
  Repo r{"o", "sub/r", ""};
  EXPECT_EQ(*commitStatisticsPath(r, {}), "/o/sub%2Fr/repository/commit_statistics");
  CommitStatisticsOptions self;
  self.onlySelf = true;
  EXPECT_EQ(*commitStatisticsPath(r, self), "/o/sub%2Fr/repository/commit_statistics?only_self=true");
  CommitStatisticsOptions all{"feat/x", "al", true, "2026-01-01", "2026-02-01"};
  EXPECT_EQ(*commitStatisticsPath(r, all), "/o/sub%2Fr/repository/commit_statistics?"
                                           "branch_name=feat/x&author=al&only_self=true&since=2026-01-01&until=2026-02-01");
  // An owner of ".." yields an error, not a path.
  EXPECT_FALSE(commitStatisticsPath(Repo{"..", "r", ""}, {}).ok());
}

}  // namespace
}  // namespace qv::api
