/*
 * Checks how an Error builds its message from its own text and its cause, and how exitCode turns
 * an error and its causes into an exit status. The status depends on the kinds and codes of the
 * errors, not on their wording.
 */
#include "core/error.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// With the service code left at 0, the HTTP status alone decides the exit code.
ApiErrorData apiErr(int status, int64_t code = 0, std::string msg = "Not Found") {
  ApiErrorData d;
  d.statusCode = status;
  d.errorCode = code;
  d.message = std::move(msg);
  return d;
}

TEST(CliErrorMessage, FollowsMessageAndCauseRules) {
  EXPECT_EQ(Error::cli(ExitCode::General, "").message(), "unknown error");
  // With no text of its own the outer error shows the cause alone, without a leading colon.
  EXPECT_EQ(Error::cli(ExitCode::General, "", Error::make("inner")).message(), "inner");
  EXPECT_EQ(Error::cli(ExitCode::General, "outer").message(), "outer");
  EXPECT_EQ(Error::cli(ExitCode::General, "outer", Error::make("inner")).message(), "outer: inner");
}

TEST(ApiErrorMessage, PrefersMessageThenErrorMessage) {
  // The fields are filled in from the weakest to the strongest, so each step shows one overriding
  // the last.
  ApiErrorData d = apiErr(500, 0, "");
  EXPECT_EQ(Error::api(d).message(), "HTTP 500: unknown error");
  d.errorMessage = "second";
  EXPECT_EQ(Error::api(d).message(), "HTTP 500: second");
  d.message = "first";
  d.errorName = "never shown";
  EXPECT_EQ(Error::api(d).message(), "HTTP 500: first");
}

TEST(ApiErrorMessage, ForbiddenExplainsPermissions) {
  std::string m = Error::api(apiErr(403, 0, "Forbidden")).message();
  EXPECT_TRUE(m.starts_with("HTTP 403: Forbidden\n\nYou don't have permission for this action."));
  EXPECT_TRUE(m.ends_with("check the project settings or contact a maintainer."));
}

TEST(ExitCode, ClassifiesChains) {
  // A CLI code other than Ok decides at once. Ok passes the decision on to an API or usage error
  // inside, so Ok around a 404 gives 3, but an inner CLI code is skipped and gives 1. A service
  // code can override the status: 400 alone gives 2, and 400 with service code 404 gives 3.
  struct Case {
    const char* name;
    Error err;
    int want;
  };
  const Case cases[] = {
      {"code-0 CLI error around 404", Error::cli(ExitCode::Ok, "x", Error::api(apiErr(404))), 3},
      {"outer CLI code decides", Error::cli(ExitCode::Usage, "x", Error::api(apiErr(401))), 2},
      {"inner CLI code not consulted", Error::cli(ExitCode::Ok, "x", Error::cli(ExitCode::Auth, "y")), 1},
      {"framework usage error", Error::usage("unknown flag: --bogus"), 2},
      {"framework usage error inside a code-0 error", Error::cli(ExitCode::Ok, "x", Error::usage("accepts 1 arg(s), received 2")), 2},
      // The words of a usage error in any other error decide nothing.
      {"plain text like a usage error", Error::make("unknown flag: --bogus"), 1},
      {"service message like a usage error", Error::wrap("failed to create issue", Error::api(apiErr(500, 0, "required flag(s) missing"))), 1},
      {"422 saying unknown command", Error::api(apiErr(422, 0, "unknown command \"x\"")), 1},
      {"404 saying accepts 1 arg(s)", Error::api(apiErr(404, 0, "accepts 1 arg(s), received 2")), 3},
      {"bad int value", Error::make("invalid argument \"x\" for \"-L, --limit\" flag: not an integer"), 1},
      {"plain", Error::make("boom"), 1},
      {"403", Error::api(apiErr(403)), 4},
      {"401 wrapped", Error::wrap("failed to list issues", Error::api(apiErr(401))), 4},
      {"500", Error::api(apiErr(500)), 1},
      {"422", Error::api(apiErr(422)), 1},
      {"400", Error::api(apiErr(400)), 2},
      {"409", Error::api(apiErr(409)), 5},
      {"service code 404 beats status 400", Error::api(apiErr(400, 404)), 3},
      {"service code 409", Error::api(apiErr(500, 409)), 5},
  };
  for (const auto& c : cases) EXPECT_EQ(exitCode(&c.err), c.want) << c.name;
  // A null pointer means that there was no error.
  EXPECT_EQ(exitCode(nullptr), 0);
}

TEST(ErrorWrap, KeepsCauseAndPrefixesMessage) {
  Error inner = Error::api(apiErr(404));
  Error outer = Error::wrap("failed to get issue", inner);
  EXPECT_EQ(outer.message(), "failed to get issue: HTTP 404: Not Found");
  // The outer error isn't an API error itself, so findApi has to look through its causes.
  ASSERT_NE(outer.findApi(), nullptr);
  EXPECT_EQ(outer.findApi()->statusCode, 404);
}

}  // namespace
}  // namespace qv
