// `hostsim --help` lists every option and every directive of the runner's tables, each at the
// start of a line with how its arguments are written.
#include <gtest/gtest.h>

#include <string>

#include "sim/cli/directives.h"
#include "sim/cli/options.h"

namespace {

using sim::cli::HelpText;

// Whether the help has a row for the name with these arguments (its help follows on the same
// line or, after a long synopsis, on the next).
bool HasRow(const std::string& help, const char* name, const char* arguments) {
  const std::string row = "\n  " + std::string(name) + (arguments && *arguments ? std::string(" ") + arguments : "");
  const size_t at = help.find(row);
  return at != std::string::npos && (help[at + row.size()] == ' ' || help[at + row.size()] == '\n');
}

TEST(HostsimHelp, ListsEveryOption) {
  const std::string help = HelpText();
  for (const sim::cli::Option& option : sim::cli::CommandLineOptions()) {
    EXPECT_TRUE(HasRow(help, option.name, option.value)) << option.name;
    EXPECT_NE(help.find(option.help), std::string::npos) << option.name;
  }
}

TEST(HostsimHelp, ListsEveryDirective) {
  const std::string help = HelpText();
  for (const sim::cli::Directive& directive : sim::cli::Directives()) {
    EXPECT_TRUE(HasRow(help, directive.name, directive.arguments)) << directive.name;
    EXPECT_NE(help.find(directive.help), std::string::npos) << directive.name;
  }
}

}  // namespace
