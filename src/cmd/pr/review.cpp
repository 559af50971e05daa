// review and test: actions on a pull request that change no code.
#include <fmt/format.h>

#include "api/client.h"
#include "api/pulls.h"
#include "api/records/api_id.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "core/strings.h"
#include "term/color.h"
#include "term/iostreams.h"
#include "text/user_text.h"

namespace qv::cmd::pr {
namespace {

// `comment` ends up holding the text from either source: --comment sets it directly, and
// readCommentFile fills it from --comment-file.
struct ReviewOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  bool approve = false;
  bool request = false;
  std::string comment;
  std::string commentFile;
  bool force = false;
  cmdutil::JsonOutput json;
};

// Has to run before chooseAction, which looks only at `comment`. File text is trimmed, so a file
// of nothing but whitespace counts as no comment: without --approve the command then ends with "no
// review action specified".
Status readCommentFile(ReviewOptions& o) {
  if (o.commentFile.empty()) return {};
  // Checked before any reading, so a refused combination does not consume standard input.
  if (!o.comment.empty()) return Error::cli(ExitCode::Usage, "--comment and --comment-file are mutually exclusive");
  Result<std::string> text = o.commentFile == "-" ? text::readTextFromFlag(o.io->in(), "--comment-file")
                                                  : text::readTextFile(o.commentFile);
  if (!text) return Error::wrap(o.commentFile == "-" ? "failed to read from stdin" : "failed to read comment file",
                                text.error());
  o.comment = strings::trimSpace(*text);
  return {};
}

// ForceApprove and Approve are separate because they send different requests, and only Approve
// posts a comment first.
enum class ReviewAction { ForceApprove, Comment, Approve };

// Which review the flags ask for; every refusal comes before a request.
Result<ReviewAction> chooseAction(const ReviewOptions& o) {
  // The order of these tests sets the outcome. --comment alone gives Comment, --comment with
  // --approve gives Approve, and --approve with --request is refused because the request test
  // comes before the approve test.
  if (o.force) {
    if (!o.approve) return Error::cli(ExitCode::Usage, "--force can only be used with --approve");
    return ReviewAction::ForceApprove;
  }
  if (!o.comment.empty() && !o.approve && !o.request) return ReviewAction::Comment;
  if (o.request)
    return Error::cli(ExitCode::Usage,
                      "requesting changes is not supported by the current Quarvel API. Use --comment to leave review "
                      "feedback");
  if (o.approve) return ReviewAction::Approve;
  return Error::cli(ExitCode::Usage, "no review action specified. Use --comment, --approve, or --force with --approve");
}

// What sendReview reports back for the output. `action` points at string literals, so it needs no
// owner. `sentComment` is the text the user gave, set only once it was posted; `returnedBody` is
// the body in the service's reply and is filled only for a plain comment.
struct ReviewDone {
  const char* action;
  std::string url;
  std::string sentComment;
  std::string returnedBody;
};

// Carries out the chosen action and records what was done. An error return means a request failed,
// though an earlier request may already have taken effect.
Result<ReviewDone> sendReview(const ReviewOptions& o, ReviewAction action, api::Client& client, const Repo& repo) {
  // The address is that of the pull request page. Only the Comment case extends it.
  ReviewDone done{"", prWebURL(repo, o.number), {}, {}};
  switch (action) {
    case ReviewAction::ForceApprove: {
      api::ReviewPrOptions req;
      req.force = true;
      if (Status st = api::reviewPr(client, repo, o.number, req); !st)
        return Error::wrap("failed to force approve PR", st.error());
      done.action = "force_approved";
      return done;
    }
    case ReviewAction::Comment: {
      auto c = api::createPrComment(client, repo, o.number, {o.comment});
      if (!c) return Error::wrap("failed to comment on PR", c.error());
      done.action = "commented";
      done.sentComment = o.comment;
      done.returnedBody = c->body;
      // The fragment points at the new comment: the page address, then "#comment_", then the id
      // from the reply.
      done.url += "#comment_" + api::formatApiId(c->id);
      return done;
    }
    case ReviewAction::Approve:
      // The comment goes first, and if it fails no approval is sent. If the approval fails
      // afterwards, the comment is already on the pull request, so running the command again would
      // post it a second time.
      if (!o.comment.empty()) {
        if (auto c = api::createPrComment(client, repo, o.number, {o.comment}); !c)
          return Error::wrap("failed to comment on PR before approval", c.error());
        done.sentComment = o.comment;
      }
      if (Status st = api::reviewPr(client, repo, o.number, api::ReviewPrOptions{}); !st)
        return Error::wrap("failed to approve PR", st.error());
      done.action = "approved";
      return done;
  }
  // Every enumerator returns inside the switch. This line gives the function a result for a value
  // outside the enum.
  return done;
}

Status reviewRun(ReviewOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // Reading the comment and choosing the action both come before sendReview, so a wrong mix of
  // flags ends the command with nothing posted.
  if (Status st = readCommentFile(o); !st) return st;
  auto action = chooseAction(o);
  if (!action) return action.error();
  auto done = sendReview(o, *action, *t->client, t->repo);
  if (!done) return done.error();

  if (o.json) {
    Json j = Json::object();
    j["number"] = o.number;
    j["action"] = done->action;
    j["owner"] = t->repo.owner;
    j["repo"] = t->repo.name;
    j["url"] = done->url;
    // Uses the text as sent, whereas the text output for a plain comment shows the body the
    // service returned. The key is absent when no comment was posted.
    if (!done->sentComment.empty()) j["comment"] = done->sentComment;
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  std::string text;
  if (*action == ReviewAction::ForceApprove) {
    text = fmt::format("{} {} PR #{}\n", cs.successIcon(), cs.green("force approved"), o.number);
  } else if (*action == ReviewAction::Approve) {
    text = fmt::format("{} {} PR #{}\n", cs.successIcon(), cs.green("approved"), o.number);
    if (!done->sentComment.empty()) text += fmt::format("  {}\n", done->sentComment);
  } else {
    text = fmt::format("{} Commented on PR #{}\n", cs.successIcon(), o.number);
    if (!done->returnedBody.empty()) text += fmt::format("  {}\n", done->returnedBody);
  }
  o.io->out().write(text);
  return {};
}

}  // namespace

// Links the flags and the positional number to the record that reviewRun reads. Neither --approve
// nor --comment is marked as required here; chooseAction enforces that an action was picked.
std::unique_ptr<cli::Command> newCmdReview(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "review <number>", "Review a pull request", reviewRun);
  cmd->longText =
      "Review a pull request in a Quarvel repository.\n\n"
      "You can approve a pull request or comment on it. The Quarvel API has no \"request changes\"\n"
      "review, so --request returns a clear error.\n\n"
      "--approve needs the approval permission of the repository, which is separate from the merge\n"
      "permission that qv pr merge uses. If approving fails with \"403 Forbidden\", leave your\n"
      "feedback with --comment instead.";
  cmd->example =
      "  # Approve pull request 123\n"
      "  $ qv pr review 123 --approve\n\n"
      "  # Comment on it\n"
      "  $ qv pr review 123 --comment \"Looks good to me\"\n\n"
      "  # Read the comment from a file\n"
      "  $ qv pr review 123 --comment-file review-notes.md\n\n"
      "  # Read the comment from standard input\n"
      "  $ echo \"Nice work\" | qv pr review 123 --comment-file -\n\n"
      "  # Approve with a comment\n"
      "  $ qv pr review 123 --approve --comment \"LGTM\"\n\n"
      "  # Approve with a comment read from a file\n"
      "  $ qv pr review 123 --approve --comment-file self-check.md\n\n"
      "  # Force the approval (administrators only)\n"
      "  $ qv pr review 123 --approve --force\n\n"
      "  # Output as JSON\n"
      "  $ qv pr review 123 --approve --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addBool(&o->approve, "approve", 'a', false, "Approve the PR");
  // Accepted by the parser although it cannot be carried out, so that chooseAction can answer with
  // a message pointing to --comment.
  fl.addBool(&o->request, "request", 'r', false, "Request changes on the PR (currently unsupported by Quarvel API)");
  fl.addString(&o->comment, "comment", 'c', "", "Comment body");
  fl.addString(&o->commentFile, "comment-file", 'F', "", "Read comment from file (use - for stdin)");
  fl.addBool(&o->force, "force", 0, false, "Force approval (admin only)");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
