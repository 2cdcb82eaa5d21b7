// The JSON member keys of the resource and privilege records.
#include "vardopkg/resource.h"

namespace vardopkg {

void DescribeJson(JsonRecord& r, ResourceDataSharePermission& v) {
  r.Field("ro", v.Ro);
  r.Field("rw", v.Rw);
}

// The nested permission is an object of its own, described by the overload above.
void DescribeJson(JsonRecord& r, ResourceDataShareItem& v) {
  r.Field("name", v.Name);
  r.Field("permission", v.Permission);
  r.Field("once", v.Once);
}

void DescribeJson(JsonRecord& r, ResourceDataShare& v) { r.Field("shares", v.Shares); }

void DescribeJson(JsonRecord& r, ResourceUSRLocalLinker& v) {
  r.Field("bin", v.Bin);
  r.Field("lib", v.LIB);
  r.Field("etc", v.Etc);
}

void DescribeJson(JsonRecord& r, ResourcePortConfig& v) { r.Field("protocol-file", v.ProtocolFile); }

// These keys use underscores, unlike "protocol-file" or "create-db". They are the spelling of the
// file format and cannot be brought into line with the others.
void DescribeJson(JsonRecord& r, ResourceDockerProjectBuildParams& v) {
  r.Field("force_pull", v.ForcePull);
  r.Field("force_recreate", v.ForceRecreate);
  r.Field("build", v.Build);
}

void DescribeJson(JsonRecord& r, ResourceDockerProjectItem& v) {
  r.Field("name", v.Name);
  r.Field("path", v.Path);
  r.Field("build_params", v.BuildParams);
}

void DescribeJson(JsonRecord& r, ResourceDockerProject& v) { r.Field("projects", v.Projects); }

// Registers no field, so whatever members the object has are skipped as unknown, and decoding
// yields only the fact that it was there.
void DescribeJson(JsonRecord&, ResourceSystemdUnit&) {}

void DescribeJson(JsonRecord& r, ResourceDependenciesConfig& v) { r.Field("create-db", v.CreateDB); }

// The keys are the hyphenated names of the file, not the C++ names, so a field can be renamed
// without touching the format.
void DescribeJson(JsonRecord& r, Resource& v) {
  r.Field("data-share", v.DataShare);
  r.Field("usr-local-linker", v.USRLocalLinker);
  r.Field("port-config", v.PortConfig);
  r.Field("docker-project", v.DockerProject);
  r.Field("systemd-unit", v.SystemdUnit);
  r.Field("dependencies", v.Dependencies);
  r.Field("api-scope", v.APIScope);
}

void DescribeJson(JsonRecord& r, PrivilegeDefaults& v) { r.Field("run-as", v.RunAs); }

void DescribeJson(JsonRecord& r, Privilege& v) {
  r.Field("groupname", v.GroupName);
  r.Field("username", v.UserName);
  r.Field("defaults", v.Defaults);
  // Keeps the parsed value as it is, so its kind is not checked during decoding; code that uses it
  // must look at ValueKind() first.
  r.Field("join-groups", v.JoinGroups);
}

}  // namespace vardopkg
