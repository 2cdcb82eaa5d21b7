// Another program's hold on a file: RetryWhileShared's pauses and bound on a clock of the test's own, and
// the layer's opens, renames and removals, which wait out a short hold and name a long one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/scratch_dir.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/put_in_place.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/fs/remove_tree.h"
#include "vardoutil/fs/share_retry_win32.h"
#include "vardoutil/fs/status.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Time passes only when the helper sleeps or an attempt takes it.
struct FakeClock {
  std::uint64_t now = 1000;
  std::vector<std::uint32_t> sleeps;

  RetryClock Clock() {
    return {[this] { return now; },
            [this](std::uint32_t milliseconds) {
              sleeps.push_back(milliseconds);
              now += milliseconds;
            }};
  }
};

TEST(RetryWhileShared, BacksOffUntilTheHoldEnds) {
  const std::vector<std::uint32_t> doubling = {10, 20, 40, 80, 160, 320, 500, 500};
  std::vector<std::uint32_t> toTheBound = doubling;
  toTheBound.insert(toTheBound.end(), {500, 500, 500, 500, 500, 500, 370});
  struct Case {
    std::string name;
    std::vector<unsigned long> errors;  // one an attempt; the last repeats
    std::uint64_t attemptTakes;         // milliseconds
    std::vector<std::uint32_t> sleeps;
    unsigned long result;
  };
  const std::vector<Case> cases = {
      {"success at once", {ERROR_SUCCESS}, 0, {}, ERROR_SUCCESS},
      {"another failure is not waited on", {ERROR_ACCESS_DENIED}, 0, {}, ERROR_ACCESS_DENIED},
      {"a lock violation is", {ERROR_LOCK_VIOLATION, ERROR_SUCCESS}, 0, {10}, ERROR_SUCCESS},
      {"pauses double", {32, 32, 32, ERROR_SUCCESS}, 0, {10, 20, 40}, ERROR_SUCCESS},
      {"another failure ends the wait", {32, ERROR_FILE_NOT_FOUND}, 0, {10}, ERROR_FILE_NOT_FOUND},
      {"pauses grow to half a second", {32, 32, 32, 32, 32, 32, 32, 32, ERROR_SUCCESS}, 0, doubling,
       ERROR_SUCCESS},
      // 5 s after the first failure: the last pause is cut short, and one attempt falls on the bound.
      {"a hold that outlasts the wait", {ERROR_SHARING_VIOLATION}, 0, toTheBound, ERROR_SHARING_VIOLATION},
      {"slow attempts count against the bound", {ERROR_SHARING_VIOLATION}, 1000, {10, 20, 40, 80, 160},
       ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    std::size_t attempts = 0;
    const unsigned long result = RetryWhileShared(
        [&] {
          clock.now += c.attemptTakes;
          return c.errors[std::min(attempts++, c.errors.size() - 1)];
        },
        clock.Clock());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(clock.sleeps, c.sleeps);
    EXPECT_EQ(attempts, c.sleeps.size() + 1);
  }
}

// Another program's handle, here one of our own: the system's sharing rules do not tell them apart.
class Holder {
 public:
  Holder(const fs::path& path, DWORD share)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr)) {}
  ~Holder() {
    if (letGo_.joinable()) letGo_.join();
    Release();
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool Holds() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (Holds()) ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }
  void ReleaseAfter(DWORD milliseconds) {
    letGo_ = std::thread([this, milliseconds] {
      ::Sleep(milliseconds);
      Release();
    });
  }

 private:
  HANDLE handle_;
  std::thread letGo_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Only whether the operation succeeded, and why not.
template <typename T>
util::Result<> outcome(const util::Result<T>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

class ShareRetryTest : public test_support::ScratchDirTest {};

// Each operation meets a file that another program lets go of after a moment, and then succeeds.
TEST_F(ShareRetryTest, WaitsOutAShortHold) {
  struct Case {
    std::string name;
    std::string held;  // what the other program holds, made before
    DWORD share;       // and what it shares
    std::function<util::Result<>(const fs::path& dir)> operation;
    std::string gone;  // what is no longer there afterwards
  };
  const std::vector<Case> cases = {
      {"read a file", "f", 0, [](const fs::path& dir) { return outcome(ReadWholeFile(dir / "f")); }, ""},
      {"open a file", "f", 0, [](const fs::path& dir) { return outcome(OsFile::OpenRead(dir / "f")); }, ""},
      {"create over a file", "f", 0,
       [](const fs::path& dir) { return outcome(OsFile::Create(dir / "f")); }, ""},
      {"list a directory", "d/", 0, [](const fs::path& dir) { return outcome(ListDirectory(dir / "d")); }, ""},
      {"rename a file", "f", 0, [](const fs::path& dir) { return RenameReplacing(dir / "f", dir / "g"); }, "f"},
      {"rename onto a file", "f", 0, [](const fs::path& dir) { return RenameReplacing(dir / "new", dir / "f"); },
       "new"},
      {"rename onto a file shared whole", "f", kShareAll,
       [](const fs::path& dir) { return RenameReplacing(dir / "new", dir / "f"); }, "new"},
      {"remove a file", "t/f", 0, [](const fs::path& dir) { return RemoveTree(dir / "t"); }, "t"},
      {"remove a file shared whole", "t/f", kShareAll, [](const fs::path& dir) { return RemoveTree(dir / "t"); },
       "t"},
      {"remove a directory", "t/", 0, [](const fs::path& dir) { return RemoveTree(dir / "t"); }, "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = makeDir(c.name);
    test_support::WriteTree(dir, {{c.held, "held"}, {"new", "new"}});
    std::string heldName = c.held;
    if (heldName.ends_with('/')) heldName.pop_back();
    Holder holder(dir / PathFromText(heldName), c.share);
    ASSERT_TRUE(holder.Holds());
    holder.ReleaseAfter(300);
    const auto done = c.operation(dir);
    EXPECT_TRUE(done) << done.error().Message();
    if (!c.gone.empty()) {
      EXPECT_FALSE(IsFileExist(dir / PathFromText(c.gone)));
    }
  }
}

// A hold that outlasts the wait: the failure names the holder, whatever words the runtime or the system
// would have used. The operations wait side by side.
TEST_F(ShareRetryTest, NamesAHoldThatOutlastsTheWait) {
  writeTree({{"t/f", "held"}, {"new", "new"}});
  const fs::path held = dir_ / "t" / "f";
  const std::string heldText = PathText(held);
  struct Case {
    std::function<util::Result<>()> operation;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[&] { return outcome(ReadWholeFile(held, ReasonCase::kAsGiven)); },
       "open " + heldText + ": used by another process"},
      {[&] { return outcome(OsFile::OpenRead(held)); }, "open " + heldText + ": used by another process"},
      {[&] { return RenameReplacing(held, dir_ / "g"); },
       "rename " + heldText + " " + PathText(dir_ / "g") + ": used by another process"},
      {[&] { return RenameReplacing(dir_ / "new", held); },
       "rename " + PathText(dir_ / "new") + " " + heldText + ": used by another process"},
      {[&] { return RemoveTree(dir_ / "t"); }, "remove " + PathText(dir_ / "t") + ": used by another process"},
  };
  Holder holder(held, 0);
  ASSERT_TRUE(holder.Holds());
  std::vector<util::Result<>> results(cases.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < cases.size(); ++i) threads.emplace_back([&, i] { results[i] = cases[i].operation(); });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].message);
    ASSERT_FALSE(results[i]);
    EXPECT_EQ(results[i].error().Message(), cases[i].message);
  }
  holder.Release();
  EXPECT_TRUE(RemoveTree(dir_ / "t"));
  EXPECT_FALSE(IsFileExist(dir_ / "t"));
}

}  // namespace
}  // namespace vardoutil
