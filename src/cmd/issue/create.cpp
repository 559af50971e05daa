/*
 * Creates an issue from the command's flags, or with --dry-run shows what would be sent. createRun
 * settles the repository, title, body and custom fields first, then either hands them to dryRun or
 * obtains an authenticated client and sends the request. Input errors are thus reported before
 * authentication, and a dry run needs no client at all. Once the issue exists, its assignees are
 * checked in a separate step whose failure does not undo the creation.
 */
#include <fmt/format.h>

#include <climits>

#include <map>
#include <optional>

#include "api/issues.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmd/issue/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/repo_target.h"
#include "core/json_text.h"
#include "core/strings.h"
#include "core/quote.h"
#include "term/color.h"
#include "text/user_text.h"

namespace qv::cmd::issue {
namespace {

// Empty text, 0 and false stand for a flag that was not given. Nothing records whether the user
// typed such a value, so `--milestone 0` is the same as no milestone flag.
struct CreateOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string title;
  std::string body;
  std::string bodyFile;
  std::vector<std::string> labels;
  std::vector<std::string> assignees;
  int milestone = 0;
  bool dryRun = false;
  std::string templatePath;
  bool securityHole = false;
  std::string issueType;
  std::string issueSeverity;
  std::string customFieldsJSON;
  std::string customFieldsFile;
  cmdutil::JsonOutput json;
};

// nullopt: no custom fields at all (neither flag, or the literal null).
Result<std::optional<std::vector<Json>>> getCustomFields(const CreateOptions& o) {
  if (!o.customFieldsJSON.empty() && !o.customFieldsFile.empty())
    return Error::cli(ExitCode::Usage, "cannot use both --custom-fields-json and --custom-fields-file");
  std::string text;
  if (!o.customFieldsJSON.empty()) {
    text = o.customFieldsJSON;
  } else if (!o.customFieldsFile.empty()) {
    auto raw = text::readFileBytes(o.customFieldsFile);
    if (!raw) return Error::wrap(fmt::format("failed to read custom fields file {}", o.customFieldsFile), raw.error());
    text = *raw;
  } else {
    return std::optional<std::vector<Json>>();
  }
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value that the
  // next line tests for. Without it, a typing mistake in the flag would throw.
  Json parsed = Json::parse(strings::trimSpace(text), nullptr, false);
  if (parsed.is_discarded()) return Error::cli(ExitCode::Usage, "invalid custom fields JSON: not valid JSON");
  // Null and an empty array differ: null gives nullopt, while [] goes on to give a present but
  // empty vector. The dry run's JSON keeps the two apart as null and [].
  if (parsed.is_null()) return std::optional<std::vector<Json>>();
  if (!parsed.is_array()) return Error::cli(ExitCode::Usage, "invalid custom fields JSON: expected an array of objects");
  std::vector<Json> fields;
  for (const auto& item : parsed) {
    // One wrong element refuses the whole input: `[{"id":"a"}, 3]` fails at the 3 and no fields
    // are returned.
    if (!item.is_object()) return Error::cli(ExitCode::Usage, "invalid custom fields JSON: expected an array of objects");
    fields.push_back(item);
  }
  return std::optional<std::vector<Json>>(std::move(fields));
}

Json stringList(const std::vector<std::string>& v) {
  // Starting from an explicit array makes an empty list print as []; a default Json value would
  // print as null.
  Json a = Json::array();
  for (const auto& s : v) a.push_back(s);
  return a;
}

// Shows the request without sending it. The JSON form gives every field, including empty ones. The
// text form names only the title, the repository and those of the template, security, type,
// severity and custom field options that are set; the body, labels, assignees and milestone appear
// in the JSON alone.
Status dryRun(CreateOptions& o, const Repo& repo, const std::string& body,
              const std::optional<std::vector<Json>>& fields) {
  // The flag travels as text, "true" or empty, in the same form that createRun puts into the real
  // request.
  std::string hole = o.securityHole ? "true" : "";
  if (o.json) {
    Json j = Json::object();
    j["assignees"] = stringList(o.assignees);
    j["body"] = body;
    if (fields) {
      Json a = Json::array();
      for (const auto& f : *fields) a.push_back(sortedKeys(f));
      j["custom_fields"] = a;
    } else {
      j["custom_fields"] = nullptr;
    }
    j["dry_run"] = true;
    j["issue_severity"] = o.issueSeverity;
    j["issue_type"] = o.issueType;
    j["labels"] = stringList(o.labels);
    j["milestone"] = o.milestone;
    j["repository"] = repo.fullName();
    j["security_hole"] = hole;
    j["template_path"] = o.templatePath;
    j["title"] = o.title;
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  std::string text = fmt::format("Dry run: would create issue {} in {}/{}\n", qv::quoted(o.title), repo.owner, repo.name);
  if (!o.templatePath.empty()) text += fmt::format("  template-path: {}\n", o.templatePath);
  if (o.securityHole) text += "  security-hole: true\n";
  if (!o.issueType.empty()) text += fmt::format("  issue-type: {}\n", o.issueType);
  if (!o.issueSeverity.empty()) text += fmt::format("  issue-severity: {}\n", o.issueSeverity);
  if (fields && !fields->empty()) text += fmt::format("  custom-fields: {} item(s)\n", fields->size());
  o.io->out().write(text);
  return {};
}

Status createRun(CreateOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto repo = cmdutil::targetRepo(*o.factory, o.repository);
  if (!repo) return repo.error();

  if (o.title.empty()) return Error::cli(ExitCode::Usage, "title is required. Use --title flag");
  auto body = resolveBody(*o.io, o.body, o.bodyFile);
  if (!body) return body.error();
  auto fields = getCustomFields(o);
  if (!fields) return fields.error();

  // Placed after the checks on the input, so a preview fails on the same mistakes as a real run,
  // and before the client, so it works without signing in.
  if (o.dryRun) return dryRun(o, *repo, *body, *fields);

  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();

  api::CreateIssueOptions req;
  req.title = o.title;
  req.body = *body;
  req.assignees = o.assignees;
  req.labels = o.labels;
  req.milestone = o.milestone;
  req.securityHole = o.securityHole ? "true" : "";
  req.templatePath = o.templatePath;
  req.issueType = o.issueType;
  req.issueSeverity = o.issueSeverity;
  // There are two layers here: the Result was checked above, and *fields is the optional inside
  // it, which is empty when no custom fields were given. Only **fields is the vector.
  if (*fields)
    for (const auto& f : **fields) {
      // The reference points into customFields and is used only until the next emplace_back, which
      // may move the elements.
      std::map<std::string, Json>& field = req.customFields.emplace_back();
      for (auto it = f.begin(); it != f.end(); ++it) field[it.key()] = it.value();
    }

  // True when any of the security, template, type, severity or custom field options is in use; an
  // empty custom field array does not count. Only a plain request has its assignee names resolved
  // to IDs. With `--assignee ana` alone the ID is looked up, but adding `--issue-type Bug` skips
  // the lookup and leaves assigneeIds empty, while the names are still in the request.
  bool extended = o.securityHole || !o.templatePath.empty() || !o.issueType.empty() || !o.issueSeverity.empty() ||
                  (*fields && !(*fields)->empty());
  if (!extended) {
    auto ids = api::resolveUserIDs(**client, o.assignees);
    // An assignee that cannot be resolved ends the command here, before anything has been created.
    if (!ids) return Error::wrap("failed to resolve assignees", ids.error());
    req.assigneeIds = *ids;
  }

  auto created = api::createIssue(**client, *repo, req);
  if (!created) return Error::wrap("failed to create issue", created.error());

  // Captures by reference, which is fine because it is called only within this function, after
  // created has been checked. Both output forms below share it.
  auto check = [&]() -> Status {
    int64_t n = 0;
    // The number arrives as text. If it is not an integer within the range of int, the assignee
    // check is skipped and counts as success, since the issue itself has been created. The limits
    // also guarantee that the cast to int below loses nothing.
    if (cli::parseInteger(created->number, INT_MIN, INT_MAX, n) != cli::IntParse::Ok) return {};
    return ensureAssigneesApplied(**client, *repo, static_cast<int>(n), created->number, created->htmlUrl, req.assigneeIds,
                                  "created");
  };
  if (o.json) {
    // JSON output waits for the check, so a failure leaves no document on standard output. The
    // text form does the opposite: it prints the new issue's number and address first, so the user
    // has them even when the check then fails.
    if (Status st = check(); !st) return st;
    return cmdutil::printJSON(*o.io, o.json, *created);
  }
  o.io->out().write(fmt::format("{} Created issue #{} in {}/{}\n  {}\n", cs.successIcon(), created->number,
                                repo->owner, repo->name, created->htmlUrl));
  return check();
}

}  // namespace

std::unique_ptr<cli::Command> newCmdCreate(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "create", "Create a new issue", createRun);
  cmd->longText = "Create a new issue in a Quarvel repository.";
  cmd->example =
      "  # Create an issue with a title and body\n"
      "  $ qv issue create -R owner/repo --title \"Bug report\" --body \"Description\"\n\n"
      "  # Create an issue with labels\n"
      "  $ qv issue create -R owner/repo --title \"Bug\" --label bug,enhancement\n\n"
      "  # Create an issue in a specific repository\n"
      "  $ qv issue create -R owner/repo --title \"Feature request\"\n\n"
      "  # Create an issue from a template\n"
      "  $ qv issue create -R owner/repo --title \"Feature\" --template-path .quarvel/ISSUE_TEMPLATE/feature.yaml\n\n"
      "  # Create an issue with custom fields\n"
      "  $ qv issue create -R owner/repo --title \"Task\" --custom-fields-json '[{\"id\":\"field1\",\"value\":\"x\"}]'\n\n"
      "  # Output the created issue as JSON\n"
      "  $ qv issue create -R owner/repo --title \"Bug\" --json";
  cmd->args = cli::arbitraryArgs();
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addString(&opts->title, "title", 't', "", "Title for the issue");
  fl.addString(&opts->body, "body", 'b', "", "Body for the issue");
  fl.addString(&opts->bodyFile, "body-file", 'F', "", "Read body from file (use - for stdin)");
  // Labels and assignees are lists, and one flag can carry several values: `--label
  // bug,enhancement`, as in the example above, gives two labels.
  fl.addStringSlice(&opts->labels, "label", 'l', {}, "Labels to add");
  fl.addStringSlice(&opts->assignees, "assignee", 'a', {}, "Assignees");
  fl.addInt(&opts->milestone, "milestone", 'm', 0, "Milestone number");
  fl.addBool(&opts->dryRun, "dry-run", 0, false, "Preview the create request without creating the issue");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  fl.addString(&opts->templatePath, "template-path", 0, "", "Issue template path");
  fl.addBool(&opts->securityHole, "security-hole", 0, false, "Mark as private issue");
  fl.addString(&opts->issueType, "issue-type", 0, "", "Issue type (enterprise)");
  fl.addString(&opts->issueSeverity, "issue-severity", 0, "", "Issue severity (enterprise)");
  fl.addString(&opts->customFieldsJSON, "custom-fields-json", 0, "", "Custom fields JSON array");
  fl.addString(&opts->customFieldsFile, "custom-fields-file", 0, "", "Read custom fields JSON array from file");
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
