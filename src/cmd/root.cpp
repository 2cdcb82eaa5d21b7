// The ostrel command tree. Every command defines its own hidden "help" flag, so no help line shows in any
// flag list, and the tree offers no help or completion subcommand.
#include "cmd/root.h"

#include "util/format.h"

namespace cmd {
namespace {

constexpr const char* kDescription = "Command-line utility for creating and packing application for Orvix.";
constexpr const char* kHelpUsage = "custom hidden help flag";

std::unique_ptr<Command> newBuildCommand(Handler handler) {
  auto command = std::make_unique<Command>(
      "build", "Build ozb file",
      util::Format("Build command (%s build) will package the application source into an ozb file.", kProgramName),
      std::move(handler));
  command->AddTextFlag("directory", 'd', ".", "Directory of the application source, defaults to current directory");
  command->AddBoolFlag("help", 0, kHelpUsage, true);
  return command;
}

std::unique_ptr<Command> newCreateCommand(Handler handler) {
  auto command = std::make_unique<Command>(
      "create [appname]", "Create an app project",
      util::Format("Create command (%s create) will create an application directory", kProgramName),
      std::move(handler));
  command->AddTextFlag("template", 't', "native", "application type, native or docker");
  command->AddBoolFlag("without-ui", 'w', "application which has no browser ui config (default false)");
  command->AddBoolFlag("help", 0, kHelpUsage, true);
  return command;
}

}  // namespace

std::unique_ptr<Command> NewRootCommand(Handler build, Handler create) {
  auto root = std::make_unique<Command>(kProgramName, "", util::Format("%s\nVersion %s", kDescription, kVersion));
  root->AddBoolFlag("help", 0, kHelpUsage, true);
  root->AddCommand(newCreateCommand(std::move(create)));
  root->AddCommand(newBuildCommand(std::move(build)));
  return root;
}

}  // namespace cmd
