// The records of config/resource and config/privilege, as their JSON members name them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vardopkg/json_decode.h"

namespace vardopkg {

struct ResourceDataSharePermission {
  std::vector<std::string> Ro;
  std::vector<std::string> Rw;
};

struct ResourceDataShareItem {
  std::string Name;
  ResourceDataSharePermission Permission;
  std::string Once;
};

// A record around a single list, because the JSON puts the list under "shares" and not directly
// under "data-share".
struct ResourceDataShare {
  std::vector<ResourceDataShareItem> Shares;
};

struct ResourceUSRLocalLinker {
  std::vector<std::string> Bin;
  std::vector<std::string> LIB;
  std::vector<std::string> Etc;
};

struct ResourcePortConfig {
  std::string ProtocolFile;
};

// The flags start as false, so an empty object and one that spells out three false values decode
// alike.
struct ResourceDockerProjectBuildParams {
  bool ForcePull = false;
  bool ForceRecreate = false;
  bool Build = false;
};

struct ResourceDockerProjectItem {
  std::string Name;
  std::string Path;
  // Optional, so a project without build parameters can be told from one that gives an empty
  // object.
  std::optional<ResourceDockerProjectBuildParams> BuildParams;
};

struct ResourceDockerProject {
  std::vector<ResourceDockerProjectItem> Projects;
};

// An object whose members the platform reads but this tool does not.
struct ResourceSystemdUnit {};

struct ResourceDependenciesConfig {
  std::string CreateDB;
};

using ResourceDependencies = std::map<std::string, ResourceDependenciesConfig>;
using ResourceAPIScope = std::vector<std::string>;

// A section that is absent or null leaves its optional empty, while {} fills it with a default
// record. APIScope is a plain list, so an absent one looks the same as [].
struct Resource {
  std::optional<ResourceDataShare> DataShare;
  std::optional<ResourceUSRLocalLinker> USRLocalLinker;
  std::optional<ResourcePortConfig> PortConfig;
  std::optional<ResourceDockerProject> DockerProject;
  // The record has no fields; has_value() is all it can tell.
  std::optional<ResourceSystemdUnit> SystemdUnit;
  // The document chooses the keys. The map sorts them, so their order in the file is lost.
  std::optional<ResourceDependencies> Dependencies;
  ResourceAPIScope APIScope;
};

struct PrivilegeDefaults {
  std::string RunAs;
};

struct Privilege {
  std::string GroupName;
  std::string UserName;
  // Not optional: without "defaults" RunAs is simply empty.
  PrivilegeDefaults Defaults;
  // Starts as kNull, so an absent member and an explicit null look the same.
  JsonValue JoinGroups;  // any JSON value
};

// The overloads share the namespace of their records, where argument-dependent lookup finds them
// for an unqualified call. A new record needs its own overload here.
void DescribeJson(JsonRecord& r, ResourceDataSharePermission& v);
void DescribeJson(JsonRecord& r, ResourceDataShareItem& v);
void DescribeJson(JsonRecord& r, ResourceDataShare& v);
void DescribeJson(JsonRecord& r, ResourceUSRLocalLinker& v);
void DescribeJson(JsonRecord& r, ResourcePortConfig& v);
void DescribeJson(JsonRecord& r, ResourceDockerProjectBuildParams& v);
void DescribeJson(JsonRecord& r, ResourceDockerProjectItem& v);
void DescribeJson(JsonRecord& r, ResourceDockerProject& v);
void DescribeJson(JsonRecord& r, ResourceSystemdUnit& v);
void DescribeJson(JsonRecord& r, ResourceDependenciesConfig& v);
void DescribeJson(JsonRecord& r, Resource& v);
void DescribeJson(JsonRecord& r, PrivilegeDefaults& v);
void DescribeJson(JsonRecord& r, Privilege& v);

}  // namespace vardopkg
