// Stories of `qv api` with its fields and paging, told with the built qv
// against the local test service.
#include <gtest/gtest.h>

#include <set>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

constexpr const char* kToken = "qvt_erin_7c41d2b8";

class ApiStoryTest : public ::testing::Test {
 protected:
  ApiStoryTest() {
    s.service().addUser("erin", kToken);
    Json seed = {{"repos", Json::array({{{"owner", "erin"}, {"name", "loom"}}})}, {"issues", Json::array()}};
    for (int i = 1; i <= 207; ++i)
      seed["issues"].push_back(
          {{"repo", "erin/loom"}, {"title", "Issue " + std::to_string(i)}, {"state", i % 3 ? "open" : "closed"}});
    EXPECT_TRUE(s.service().seed(seed));
    RunResult r = s.run({"auth", "login", "--with-token"}, std::string(kToken) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    s.service().clearRequests();
  }

  QvSession s;
};

TEST_F(ApiStoryTest, PaginatePrintsEveryIssueAsOneList) {
  RunResult r = s.ok({"api", "--paginate", "repos/erin/loom/issues?state=all"});
  ASSERT_TRUE(r.out.ends_with("]\n")) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
  Json all = Json::parse(r.out);  // fails on anything but one document
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 207u);
  std::set<std::string> numbers;
  for (const auto& issue : all) numbers.insert(issue.at("number").get<std::string>());
  EXPECT_EQ(numbers.size(), 207u) << "no issue twice";
  EXPECT_EQ(all.front()["number"], "207");
  EXPECT_EQ(all.back()["number"], "1");

  auto pages = s.service().requests("GET", "/api/v5/repos/erin/loom/issues");
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(pages[i].query, "state=all&per_page=100&page=" + std::to_string(i + 1));

  // --jq sees the whole listing as one document; the field stays in the query.
  RunResult total = s.ok({"api", "--paginate", "repos/erin/loom/issues", "-f", "state=all", "--jq", "length"});
  EXPECT_EQ(total.out, "207\n");
  RunResult lastNumber = s.ok({"api", "--paginate", "repos/erin/loom/issues?state=all", "--jq", ".[-1].number"});
  EXPECT_EQ(lastNumber.out, "1\n");
}

TEST_F(ApiStoryTest, FieldsCreateALabelTheServiceThenLists) {
  testkit::TempDir files;
  testkit::writeFile(files.file("about.txt"), "Something is broken");
  RunResult made = s.ok({"api", "repos/erin/loom/labels", "-f", "name=bug", "-F", "color=#d73a4a", "-F",
                         "description=@" + files.file("about.txt")});
  EXPECT_EQ(Json::parse(made.out)["name"], "bug");
  auto sent = s.service().requests("POST", "/api/v5/repos/erin/loom/labels");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(Json::parse(sent[0].body),
            Json::parse(R"({"name": "bug", "color": "#d73a4a", "description": "Something is broken"})"));

  Json listed = s.json({"api", "repos/erin/loom/labels"});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "bug");
  EXPECT_EQ(listed[0]["color"], "#d73a4a");
  EXPECT_EQ(listed[0]["description"], "Something is broken");
}

}  // namespace
}  // namespace qv::e2e
