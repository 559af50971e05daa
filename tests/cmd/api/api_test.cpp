/*
 * Runs the `api` command end to end through CmdRunner and checks what reaches standard output,
 * standard error, the exit code and the requests recorded by the fake HTTP side. A test signs in,
 * registers an answer for a method and path, runs an argument list, then inspects the result;
 * answers have to be registered before the run that uses them. Answers for the same path are
 * handed out in the order registered, which the paging tests use to serve successive pages. The
 * table-driven tests build a fresh runner for each row, so no request or sign-in carries over,
 * while files shared by the rows live in the directory of a separate probe runner.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <thread>

#include <fmt/format.h>

#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

// The relative endpoint "user" is resolved against the service's /api/v5/ root, and the token set
// up by login() travels as a Bearer header. The answer has no final newline, so one is added on
// output.
TEST(Api, GetPrintsBodyAsReceivedWithNewline) {
  CmdRunner r;
  r.login();
  r.http->respond("GET", "/api/v5/user", 200, R"({"login":"me"})");
  auto res = r.run({"api", "user"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "{\"login\":\"me\"}\n");
  // The at() call throws when nothing was sent, so a missing request shows up as a failed test
  // instead of undefined behaviour.
  const auto& req = r.http->requests().at(0);
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.url, "https://api.quarvel.com/api/v5/user");
  EXPECT_EQ(req.authorization, "Bearer tok-123");
}

TEST(Api, BodyIsCopiedWithANewlineOnlyWhereItLacksOne) {
  // The one-byte body holding NUL is built with an explicit length, because the constructor from a
  // plain literal would stop at the NUL and give an empty string. It must come out as two bytes,
  // NUL and newline. An empty body stays empty instead of turning into a lone newline, and a 304
  // prints its body and exits 0 like a 200.
  struct Case {
    int status;
    std::string body, out;
  } cases[] = {{200, "a\n", "a\n"}, {200, std::string("\0", 1), std::string("\0\n", 2)}, {200, "", ""},
               {304, "not modified", "not modified\n"}};
  for (const auto& c : cases) {
    CmdRunner r;
    r.login();
    r.http->respond("GET", "/api/v5/user", c.status, c.body);
    auto res = r.run({"api", "user"});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(res.out, c.out) << c.status;
  }
}

// Giving --input turns the default GET into POST, even when the input turns out empty, as in the
// third row. An explicit method wins over that and is sent in upper case: "get" with a body file
// goes out as GET and still carries the body.
TEST(Api, MethodFollowsBodyUnlessGiven) {
  struct Case {
    std::vector<std::string> args;
    std::string stdinText;
    std::string method;
    std::string body;
  };
  // The body file sits in the probe's directory, not in that of the runner that reads it, so the
  // probe has to stay in scope until the loop is done.
  CmdRunner probe;
  std::string file = probe.configDir.file("body.json");
  testkit::writeFile(file, "{\"title\":\"x\"}");
  const Case cases[] = {
      {{"--input", file}, "", "POST", "{\"title\":\"x\"}"},
      {{"--input", file, "--method", "get"}, "", "GET", "{\"title\":\"x\"}"},
      {{"--input", "-"}, "", "POST", ""},
      {{"-X", "patch", "--input", "-"}, "{\"a\":1}", "PATCH", "{\"a\":1}"},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    // Assigning r.io installs a new streams object, but factory.io was set separately and does not
    // follow it. Both must change together, before run(), or the command would not read this row's
    // text.
    r.io = IOStreams::test(c.stdinText);
    r.factory.io = r.io.get();
    r.login();
    // The answer is registered under the method the row expects, so the request has to arrive with
    // that method to be matched with it.
    r.http->respond(c.method, "/api/v5/repos/o/r/issues", 201, "{}\n");
    std::vector<std::string> args{"api", "repos/o/r/issues"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    ASSERT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(res.out, "{}\n");
    EXPECT_EQ(r.http->requests().at(0).method, c.method);
    EXPECT_EQ(r.http->requests().at(0).body, c.body);
  }
}

// A pipe has no size to announce: the whole of it must still be sent.
TEST(Api, InputFileIsReadWholeBeforeTheRequest) {
  CmdRunner r;
  r.login();
  std::string fifo = r.configDir.file("body.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until some reader opens it, and the reader is the command
  // itself. Writing on this thread before run() would therefore wait forever, so the write happens
  // on a second thread.
  std::thread writer([&] { testkit::writeFile(fifo, "{\"title\":\"from a pipe\"}"); });
  r.http->respond("POST", "/api/v5/repos/o/r/issues", 201, "{}");
  auto res = r.run({"api", "repos/o/r/issues", "--input", fifo});
  // The join comes before the assertion because ASSERT_EQ returns from the test on failure, and
  // destroying a thread that is still joinable ends the whole process.
  writer.join();
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(r.http->requests().at(0).body, "{\"title\":\"from a pipe\"}");

  auto dir = r.run({"api", "repos/o/r/issues", "--input", r.configDir.path()});
  EXPECT_EQ(dir.err, "Error: failed to read input file: read " + r.configDir.path() + ": Is a directory\n");
  EXPECT_EQ(dir.exitCode, 1);
  // The count is still 1 from the pipe run: a directory can be opened but not read, and that
  // failure ends the command before it sends anything.
  EXPECT_EQ(r.http->requests().size(), 1u);
}

TEST(Api, HeadersReplaceDefaultsAndMalformedOnesFailEarly) {
  CmdRunner r;
  r.login();
  r.http->respond("GET", "/api/v5/user", 200, "x");
  // Header names are matched without regard to case, so "x-a: 3" replaces "X-A: 1, 2" instead of
  // adding to it. The leading slash in "/user" makes no difference: the answer registered for
  // /api/v5/user is still the one used.
  auto res = r.run({"api", "/user", "-H", "Accept: text/plain", "-H", "X-A: 1, 2", "-H", "x-a: 3"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  const auto& h = r.http->requests().at(0).headers;
  EXPECT_EQ(h.get("Accept").value_or(""), "text/plain");
  EXPECT_EQ(h.get("X-A").value_or(""), "3");

  auto bad = r.run({"api", "user", "-H", "NoColon"});
  EXPECT_EQ(bad.err, "Error: --header must be in 'Name: value' format\n");
  EXPECT_EQ(bad.exitCode, 2);
  // Still 1 from the first run, which shows that the malformed header was refused before a request
  // went out.
  EXPECT_EQ(r.http->requests().size(), 1u);
}

// Pins how a status becomes an exit code: 400 gives 2, 401 gives 4, 404 gives 3, 409 gives 5, and
// 422 falls to the general 1. The message member of the JSON body supplies the text after the
// status. A 204 is a success that prints nothing on either stream.
TEST(Api, ErrorAnswersPrintOnlyTheErrorLine) {
  struct Case {
    int status;
    std::string body;
    std::string err;
    int code;
  };
  const Case cases[] = {
      {204, "", "", 0},
      {422, R"({"message":"invalid"})", "Error: HTTP 422: invalid\n", 1},
      {404, R"({"message":"Not Found"})", "Error: HTTP 404: Not Found\n", 3},
      {409, R"({"message":"exists"})", "Error: HTTP 409: exists\n", 5},
      {400, R"({"message":"bad"})", "Error: HTTP 400: bad\n", 2},
      {401, R"({"message":"no"})", "Error: HTTP 401: no\n", 4},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.login();
    r.http->respond("DELETE", "/api/v5/x", c.status, c.body);
    auto res = r.run({"api", "x", "-X", "DELETE"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.exitCode, c.code);
  }
}

// One runner goes through three refusals in order, so the first run has to come before login().
// Missing credentials exit with 4, the same code as a 401 from the service, while a wrong argument
// count exits with 2 as a usage error.
TEST(Api, RefusesPlainHttpAndMissingCredentials) {
  CmdRunner r;
  auto unauth = r.run({"api", "user"});
  EXPECT_EQ(unauth.err, "Error: not authenticated. Run: qv auth login\n");
  EXPECT_EQ(unauth.exitCode, 4);
  r.login();
  // Checked after signing in, so the refusal is due to the scheme and not to missing credentials.
  // The list of requests stays empty, so the token was not sent over plain http.
  auto http = r.run({"api", "http://api.quarvel.com/api/v5/user"});
  EXPECT_EQ(http.err, "Error: api endpoint must use https\n");
  EXPECT_TRUE(r.http->requests().empty());
  auto args = r.run({"api"});
  EXPECT_EQ(args.err, "Error: accepts 1 arg(s), received 0\n");
  EXPECT_EQ(args.exitCode, 2);
}


// A runner signed in, with `stdinText` as standard input.
std::unique_ptr<CmdRunner> signedIn(const std::string& stdinText = {}) {
  auto r = std::make_unique<CmdRunner>();
  r->io = IOStreams::test(stdinText);
  // Repeats the pairing of io and factory.io needed whenever the streams are replaced; the rows
  // that read "@-" get their text through it.
  r->factory.io = r->io.get();
  r->login();
  return r;
}

TEST(Api, JqFiltersTheAnswer) {
  CmdRunner r;
  r.login();
  r.http->respond("GET", "/api/v5/user", 200, R"({"login":"me\u001b]0;x\u0007","id":7} {"login":"two"})");
  auto piped = r.run({"api", "user", "--jq", ".login"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, "me\x1b]0;x\x07\ntwo\n");  // every value of the answer, jq's bytes in a pipe

  // From here on standard output counts as a terminal. Control bytes in the filtered text are then
  // written in caret form, ESC as ^[ and BEL as ^G, so that an answer cannot drive the terminal.
  r.io->setStdoutTTY(true);
  r.http->respond("GET", "/api/v5/user", 200, R"({"login":"me\u001b]0;x\u0007"})");
  auto shown = r.run({"api", "user", "--jq", ".login"});
  EXPECT_EQ(shown.out, "me^[]0;x^G\n");

  // Bad JSON can be noticed only after the answer has arrived, so this run does count as a request
  // and exits with 1. The malformed filter below is a usage error, found before sending, and exits
  // with 2.
  r.http->respond("GET", "/api/v5/user", 200, "not json");
  auto bad = r.run({"api", "user", "--jq", "."});
  EXPECT_TRUE(bad.err.starts_with("Error: parse error: ")) << bad.err;
  EXPECT_EQ(bad.exitCode, 1);

  auto refused = r.run({"api", "user", "--jq", "]"});
  EXPECT_TRUE(refused.err.starts_with("Error: invalid --jq expression: syntax error")) << refused.err;
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(r.http->requests().size(), 3u);  // nothing sent for the refused program
}

// Fields go into a JSON body for POST, PUT and PATCH and into the query for GET and DELETE; with
// fields and no -X the method becomes POST. The -f flag keeps its value as text, whereas -F turns
// true, false, null and 64-bit integers into JSON values and reads "@path" or "@-" as content.
TEST(ApiFields, GoIntoTheBodyOrTheQueryAsTheMethodWants) {
  CmdRunner probe;
  std::string notes = probe.configDir.file("notes.md");
  testkit::writeFile(notes, "line one\nline two\n");
  struct Case {
    std::vector<std::string> args;
    std::string stdinText;
    std::string request;  // method, path and query
    std::string body;
  };
  // In a query there are no JSON types: null becomes an empty value, as in "nil=", a space becomes
  // "+", "&" becomes %26, and a list repeats its key with the brackets encoded as %5B%5D. In a
  // body the "[]" suffix is dropped from the key and the values are gathered into one array, even
  // when other fields stand between them.
  const Case cases[] = {
      {{"-f", "name=bug"}, "", "POST /api/v5/repos/o/r/labels", R"({"name":"bug"})"},
      {{"-F", "t=true", "-F", "f=false", "-F", "nil=null", "-F", "n=42", "-F", "neg=-7", "-F", "zero=-0"},
       "",
       "POST /api/v5/repos/o/r/labels",
       R"({"t":true,"f":false,"nil":null,"n":42,"neg":-7,"zero":0})"},
      // Only what is surely an integer of 64 bits becomes a number.
      {{"-F", "max=9223372036854775807", "-F", "min=-9223372036854775808", "-F", "over=9223372036854775808",
        "-F", "plus=+5", "-F", "real=1.5", "-F", "dash=-", "-F", "word=True"},
       "",
       "POST /api/v5/repos/o/r/labels",
       R"({"max":9223372036854775807,"min":-9223372036854775808,"over":"9223372036854775808","plus":"+5","real":"1.5","dash":"-","word":"True"})"},
      // -f never reads its value; quotes stay part of the text.
      {{"-f", "n=42", "-f", "t=true", "-f", "raw=@" + notes, "-F", "color=\"#ff0000\"", "-F", "eq=a=b", "-f", "empty="},
       "",
       "POST /api/v5/repos/o/r/labels",
       R"({"n":"42","t":"true","raw":"@)" + notes + R"(","color":"\"#ff0000\"","eq":"a=b","empty":""})"},
      {{"-F", "description=@" + notes, "-F", "title=@-"}, "from stdin", "POST /api/v5/repos/o/r/labels",
       R"({"description":"line one\nline two\n","title":"from stdin"})"},
      // Keys in the order first given across both flags; a later value replaces an earlier one in place.
      {{"-F", "z=1", "-f", "a=x", "-f", "z=2", "-f", "tags[]=a", "-F", "tags[]=1", "-f", "m=y", "--raw-field=tags[]=b"},
       "",
       "POST /api/v5/repos/o/r/labels",
       R"({"z":"2","a":"x","tags":["a",1,"b"],"m":"y"})"},
      {{"-X", "patch", "-f", "state=closed"}, "", "PATCH /api/v5/repos/o/r/labels", R"({"state":"closed"})"},
      {{"-X", "PUT", "-F", "labels[]=bug"}, "", "PUT /api/v5/repos/o/r/labels", R"({"labels":["bug"]})"},
      {{"-X", "GET", "-f", "q=a b&c", "-F", "n=5", "-F", "tags[]=x", "-F", "tags[]=y", "-F", "nil=null"},
       "",
       "GET /api/v5/repos/o/r/labels?q=a+b%26c&n=5&tags%5B%5D=x&tags%5B%5D=y&nil=",
       ""},
      {{"-X", "delete", "-f", "reason=dup"}, "", "DELETE /api/v5/repos/o/r/labels?reason=dup", ""},
  };
  for (const auto& c : cases) {
    auto r = signedIn(c.stdinText);
    // The text before the first space of `request` is the method, so "PATCH
    // /api/v5/repos/o/r/labels" registers the answer for PATCH.
    r->http->respond(c.request.substr(0, c.request.find(' ')), "/api/v5/repos/o/r/labels", 200, "{}");
    std::vector<std::string> args{"api", "repos/o/r/labels"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r->run(args);
    ASSERT_EQ(res.exitCode, 0) << ::testing::PrintToString(c.args) << res.err;
    ASSERT_EQ(r->http->requests().size(), 1u);
    const auto& req = r->http->requests()[0];
    EXPECT_EQ(testkit::trace(*r)[0], c.request) << ::testing::PrintToString(c.args);
    EXPECT_EQ(req.body, c.body) << ::testing::PrintToString(c.args);
    // Content-Type must be absent, not merely empty, when the fields went into the query and there
    // is no body to describe.
    EXPECT_EQ(req.headers.get("Content-Type"), c.body.empty() ? std::nullopt : std::optional<std::string>("application/json"));
  }
}

// Exactly one "&" must separate the old query from the new fields, whether the endpoint ends in
// "crash", "crash&" or a bare "?". Blanks around the endpoint and a "#top" fragment are dropped
// before joining, so neither reaches the request.
TEST(ApiFields, JoinTheQueryTheEndpointAlreadyHas) {
  struct Case {
    std::string endpoint;
    std::string query;
  } cases[] = {
      {"search/issues?q=crash", "q=crash&state=open"},
      {"search/issues?q=crash&", "q=crash&state=open"},
      {"search/issues?", "state=open"},
      {"  search/issues#top  ", "state=open"},
  };
  for (const auto& c : cases) {
    auto r = signedIn();
    r->http->respond("GET", "/api/v5/search/issues", 200, "[]");
    auto res = r->run({"api", c.endpoint, "-X", "GET", "-f", "state=open"});
    ASSERT_EQ(res.exitCode, 0) << c.endpoint << res.err;
    EXPECT_EQ(r->http->requests().at(0).query, c.query) << c.endpoint;
  }
}

TEST(ApiFields, MisusedFlagsFailBeforeAnyRequest) {
  CmdRunner probe;
  std::string body = probe.configDir.file("body.json");
  testkit::writeFile(body, "{}");
  // This file is deliberately not created. The rows that name it tell a failed open (exit 1) from
  // a format error reported before any opening is tried (exit 2).
  std::string missing = probe.configDir.file("missing.txt");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int exitCode;
  };
  // Misuse of flags exits with 2 and an unreadable file with 1. The key "[]" is refused because
  // nothing is left of it without its suffix. Two "@-" fields are refused together, since standard
  // input can be read through just once.
  const Case cases[] = {
      {{"-f", "novalue"}, "Error: field must be in 'key=value' format\n", 2},
      {{"-F", "=x"}, "Error: field must be in 'key=value' format\n", 2},
      {{"-f", "[]=x"}, "Error: field must be in 'key=value' format\n", 2},
      // Format errors come before any file is read.
      {{"-F", "a=@" + missing, "-f", "bad"}, "Error: field must be in 'key=value' format\n", 2},
      {{"-F", "tags[]=1", "-f", "tags=2"}, "Error: field \"tags\" is used both as tags and as tags[]\n", 2},
      {{"-f", "tags=1", "-f", "tags[]=2"}, "Error: field \"tags\" is used both as tags and as tags[]\n", 2},
      {{"-F", "a=@-", "-F", "b=@-"}, "Error: only one field can read standard input (@-)\n", 2},
      {{"--input", body, "-f", "a=b"}, "Error: --input cannot be combined with -f/-F\n", 2},
      {{"--paginate", "-X", "POST"}, "Error: --paginate works only with GET requests\n", 2},
      {{"--paginate", "--input", body}, "Error: --paginate works only with GET requests\n", 2},
      {{"--paginate", "-X", "GET", "-f", "per_page=0"},
       "Error: --paginate needs a positive whole number for per_page, not \"0\"\n", 2},
      {{"--paginate", "-X", "GET", "-f", "page=two"}, "Error: --paginate needs a positive whole number for page, not \"two\"\n",
       2},
      {{"-F", "a=@" + missing}, "Error: failed to read field file: open " + missing + ": No such file or directory\n", 1},
      {{"-F", "a=@" + probe.configDir.path()},
       "Error: failed to read field file: read " + probe.configDir.path() + ": Is a directory\n", 1},
  };
  for (const auto& c : cases) {
    auto r = signedIn("input");
    std::vector<std::string> args{"api", "repos/o/r/labels"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r->run(args);
    EXPECT_EQ(res.err, c.err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(res.exitCode, c.exitCode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(res.out, "");
    EXPECT_TRUE(r->http->requests().empty()) << ::testing::PrintToString(c.args);
  }
}

// `count` entries {"n": from}, {"n": from + 1}, ... as the text of one page,
// spaced the way a service might write it.
std::string pageText(int from, int count) {
  // The doubled braces are fmt's escape for literal ones. pageText(1, 2) gives "[", a newline, two
  // blanks, {"n": 1}, a comma, a newline, two blanks, {"n": 2}, a newline, "]" and a final
  // newline.
  std::string text = "[\n";
  for (int i = 0; i < count; ++i) text += (i ? ",\n  " : "  ") + fmt::format("{{\"n\": {}}}", from + i);
  return text + "\n]\n";
}

// The same entries as pageText without the brackets and the blanks next to them; the spacing
// between entries is kept. This is the part of a page expected to survive joining, so the two
// functions must keep the same separators.
std::string entriesText(int from, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? ",\n  " : "") + fmt::format("{{\"n\": {}}}", from + i);
  return text;
}

TEST(ApiPaginate, JoinsEveryPageIntoOneListAsSent) {
  auto r = signedIn();
  const std::string path = "/api/v5/repos/o/r/issues";
  // With the default size of 100, the first two pages are full and lead to another request. The
  // third has 7 entries, fewer than 100, so it ends the listing without a fourth request: 100 +
  // 100 + 7 = 207.
  r->http->respond("GET", path, 200, pageText(1, 100));
  r->http->respond("GET", path, 200, pageText(101, 100));
  r->http->respond("GET", path, 200, pageText(201, 7));
  auto res = r->run({"api", "--paginate", "repos/o/r/issues?state=all"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The pages are compared as text, not as parsed JSON, so any reformatting of the entries would
  // fail here. Pages are joined by a bare comma, and the blanks just inside each page's brackets
  // disappear.
  EXPECT_EQ(res.out, "[" + entriesText(1, 100) + "," + entriesText(101, 100) + "," + entriesText(201, 7) + "]\n");
  Json all = Json::parse(res.out);
  ASSERT_EQ(all.size(), 207u);
  EXPECT_EQ(all.back()["n"], 207);
  EXPECT_EQ(testkit::trace(*r), (std::vector<std::string>{"GET " + path + "?state=all&per_page=100&page=1",
                                                         "GET " + path + "?state=all&per_page=100&page=2",
                                                         "GET " + path + "?state=all&per_page=100&page=3"}));
  EXPECT_EQ(r->http->pending(), 0u);
}

TEST(ApiPaginate, TakesPageSizeAndStartFromTheEndpointAndStopsAtAnEmptyPage) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> pages;
    std::string out;
    std::vector<std::string> queries;
  };
  // A page with fewer entries than per_page ends the listing, and a full one makes the command ask
  // again. In the first row two full pages starting at 3 lead on to page 5, which is empty. The
  // paging parameters are taken out of the query and put back at its end, so
  // "per_page=2&sort=name&page=3" is sent as "sort=name&per_page=2&page=3".
  const Case cases[] = {
      {{"labels?per_page=2&sort=name&page=3"},
       {"[1, 2]", "[3,4]", "[]"},
       "[1, 2,3,4]\n",
       {"sort=name&per_page=2&page=3", "sort=name&per_page=2&page=4", "sort=name&per_page=2&page=5"}},
      // An empty answer ends the listing like an empty list.
      {{"labels?per_page=2"}, {"[1,2]", ""}, "[1,2]\n", {"per_page=2&page=1", "per_page=2&page=2"}},
      {{"labels"}, {" [ ] "}, "[]\n", {"per_page=100&page=1"}},
      // Entries are counted at the top level only, whatever their text holds.
      {{"labels?per_page=2"},
       {R"([{"t": "]["}, [1, [2]]])", R"(["x"])"},
       R"([{"t": "]["}, [1, [2]],"x"])" "\n",
       {"per_page=2&page=1", "per_page=2&page=2"}},
      // Fields of a GET join the query before the pages are counted.
      {{"labels", "-X", "GET", "-F", "per_page=1", "-f", "sort=name"},
       {"[1]", "[]"},
       "[1]\n",
       {"sort=name&per_page=1&page=1", "sort=name&per_page=1&page=2"}},
      // A paged listing keeps its fields in the query without -X.
      {{"labels", "-f", "state=all"}, {"[1]"}, "[1]\n", {"state=all&per_page=100&page=1"}},
  };
  for (const auto& c : cases) {
    auto r = signedIn();
    for (const auto& page : c.pages) r->http->respond("GET", "/api/v5/labels", 200, page);
    std::vector<std::string> args{"api", "--paginate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r->run(args);
    ASSERT_EQ(res.exitCode, 0) << ::testing::PrintToString(c.args) << res.err;
    EXPECT_EQ(res.out, c.out) << ::testing::PrintToString(c.args);
    std::vector<std::string> queries;
    for (const auto& req : r->http->requests()) queries.push_back(req.query);
    // Comparing the whole list of queries also catches a request too many or too few, which the
    // joined output alone might not show.
    EXPECT_EQ(queries, c.queries) << ::testing::PrintToString(c.args);
  }
}

// Nothing of a listing is printed unless all of it came in.
TEST(ApiPaginate, FailingPagesPrintNothing) {
  // A full page of 100 is needed here: a shorter first page would end the listing, and the failing
  // second page would never be requested.
  std::string full = pageText(1, 100);
  struct Case {
    std::vector<std::pair<int, std::string>> pages;  // status, body
    std::string err;
    int exitCode;
  };
  // Sending the same full page twice trips the check against a service that ignores the page
  // number, which would otherwise keep the listing going without end. The truncated "[1," is three
  // characters long, so the parser reports the end of input at column 4.
  const Case cases[] = {
      {{{200, R"({"message":"not a list"})"}}, "Error: --paginate needs an answer that is a list\n", 1},
      {{{200, full}, {200, "42"}}, "Error: --paginate needs an answer that is a list\n", 1},
      {{{200, full}, {200, full}}, "Error: paging stopped: page 2 repeats the previous page\n", 1},
      {{{200, full}, {200, "[1,"}},
       "Error: failed to parse response: parse error at line 1, column 4: syntax error while parsing value - unexpected "
       "end of input; expected '[', '{', or a literal\n",
       1},
      {{{200, full}, {404, R"({"message":"Not Found"})"}}, "Error: HTTP 404: Not Found\n", 3},
  };
  for (const auto& c : cases) {
    auto r = signedIn();
    for (const auto& [status, body] : c.pages) r->http->respond("GET", "/api/v5/repos/o/r/issues", status, body);
    auto res = r->run({"api", "--paginate", "repos/o/r/issues"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.exitCode, c.exitCode);
    // As many requests as registered pages means that the failing page was fetched and nothing was
    // asked for after it.
    EXPECT_EQ(r->http->requests().size(), c.pages.size());
  }
}

}  // namespace
}  // namespace qv
