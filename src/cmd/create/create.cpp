// The create command's handler: validation, the banner and the texts it prints.
#include "cmd/create/create.h"

#include "cmd/create/scaffold.h"
#include "cmd/version.h"
#include "util/exception_text.h"
#include "util/format.h"
#include "util/output.h"
#include "util/text.h"
#include "vardopkg/validator.h"

namespace cmd::create {
namespace {

// The tips use en dashes (U+2013), spelt out so that no editor can swap them for hyphens.
constexpr std::string_view kTips =
    "Here are some tips you may need:\n"
    "1. manifest \u2013 Configure your application's metadata (e.g., appname, version, dependencies).\n"
    "2. app directory \u2013 Place your built frontend or backend files here (e.g., web UI assets or binaries).\n"
    "3. cmd directory \u2013 Manage your application lifecycle scripts (e.g., main, start, stop, install, "
    "uninstall).\n"
    "4. wizard directory \u2013 Define installation wizard steps (e.g., user inputs for setup).\n"
    "5. config directory \u2013 Handle application resources and privileges files.\n";

void print(std::string_view text) { util::WriteStdout(text); }

// A failure line names what the user typed and what the system holds, either of which may carry control
// characters; escaped, no name can move the cursor or rewrite the lines around it.
void printFailure(std::string_view name, std::string_view reason) {
  print(util::EscapeControls(util::Format("Create application name %s error : %s", name, reason)) + "\n");
}

// create, with an exception (running out of memory, most likely) as one more failure; what create made
// went while the exception passed its owners.
util::Result<> scaffold(std::string_view name, std::string_view templateName, bool withoutUi) {
  try {
    return create(name, util::ToLowerAscii(templateName), withoutUi);
  } catch (...) {
    return util::Fail(util::CurrentExceptionReason());
  }
}

}  // namespace

util::Result<> validateAppName(std::string_view name) { return vardopkg::NewValidator().CheckAppName(name); }

util::Result<> validateTemplate(std::string_view templateName) {
  const std::string lower = util::ToLowerAscii(templateName);
  if (lower == "native" || lower == "docker") return {};
  return util::Fail("only Native Or Docker can Select");
}

bool run(const Command& command, const std::vector<std::string>& args) {
  if (args.empty()) {
    command.PrintHelp();
    return true;
  }
  const std::string& name = args.front();
  // "ilegal" is the command's own spelling, which scripts may match on: kept as it is.
  if (auto valid = validateAppName(name); !valid) {
    printFailure(name, util::Format("appname ilegal,%s", valid.error()));
    return false;
  }
  const std::string templateName = command.TextFlag("template");
  if (auto valid = validateTemplate(templateName); !valid) {
    printFailure(name, util::Format("template ilegal,%s", valid.error()));
    return false;
  }
  print(util::Format("%s create\n", kProgramName));
  if (auto created = scaffold(name, templateName, command.BoolFlag("without-ui")); !created) {
    printFailure(name, created.error().Message());
    return false;
  }
  print(util::Format("\nSuccess! Created '%s' in the directory ./%s\n", name, name));
  print(kTips);
  print(util::Format("\nFor more details, visit %s\n\n", kDeveloperPortal));
  return true;
}

}  // namespace cmd::create
