/*
 * Builds the parent command for the milestone subcommands and supplies the date helpers they
 * share. The subcommands are added through a deferred callback rather than at construction.
 * isValidDueDate judges dates typed for create and edit, while localDatePlusDays produces create's
 * default in the same format.
 */
#include "cmd/milestone/milestone.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

#include "cli/command.h"

namespace qv::cmd::milestone {

std::unique_ptr<cli::Command> newCmdMilestone(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("milestone <command>", "Manage milestones");
  cmd->longText = "Manage milestones in a Quarvel repository.";
  cmd->example =
      "  # List milestones\n"
      "  $ qv milestone list -R owner/repo\n\n"
      "  # Create a milestone\n"
      "  $ qv milestone create \"v1.0\"\n\n"
      "  # View a milestone\n"
      "  $ qv milestone view 1";
  cmd->aliases = {"ms"};
  cmd->setAnnotation(cli::kTopicAnnotation, "milestones");
  // The callback keeps a reference to the factory, so the factory must still exist when the
  // callback runs.
  cmd->addLazily([&f](cli::Command& self) {
    self.add(newCmdCreate(f));
    self.add(newCmdDelete(f));
    self.add(newCmdEdit(f));
    self.add(newCmdList(f));
    self.add(newCmdView(f));
  });
  return cmd;
}

bool isValidDueDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  auto number = [&](size_t from, size_t len, int& out) {
    out = 0;
    for (size_t i = from; i < from + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return false;
  if (m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2023-02-29 is refused because 2023 is not divisible by 4, and 1900-02-29 because a century
  // year must be divisible by 400; 2000-02-29 passes.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int days = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= days;
}

std::string localDatePlusDays(int days) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // Noon keeps a daylight-saving change from moving the date.
  t.tm_hour = 12;
  t.tm_min = 0;
  t.tm_sec = 0;
  // The day may run past the end of the month: 15 January plus 30 gives day 45, which mktime turns
  // into 14 February and writes back into t.
  t.tm_mday += days;
  t.tm_isdst = -1;
  std::mktime(&t);
  return fmt::format("{:04d}-{:02d}-{:02d}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

}  // namespace qv::cmd::milestone
