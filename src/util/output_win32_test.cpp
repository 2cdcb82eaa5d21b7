#include "util/output_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

struct Pipe {
  Pipe() { EXPECT_TRUE(CreatePipe(&read, &write, nullptr, 1 << 16)); }
  ~Pipe() {
    CloseHandle(read);
    CloseHandle(write);
  }
  std::string Drain() {
    CloseHandle(write);
    write = nullptr;
    std::string got;
    char buffer[256];
    DWORD size = 0;
    while (ReadFile(read, buffer, sizeof buffer, &size, nullptr) && size > 0) got.append(buffer, size);
    return got;
  }
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// A console screen buffer of our own, and what it shows on its first line.
struct Screen {
  Screen() {
    handle = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  }
  ~Screen() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  std::wstring FirstLine(DWORD length) const {
    std::wstring shown(length, L'\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(handle, shown.data(), length, COORD{0, 0}, &got);
    shown.resize(got);
    return shown;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
};

const std::string kText = "caf\xc3\xa9 \xce\xb1\xce\xb2 \xe5\xba\x94\xe7\x94\xa8 \xf0\x9f\x98\x80";

TEST(HandleWriter, PipesGetTheUtf8BytesUnchanged) {
  Pipe pipe;
  HandleWriter writer(pipe.write);
  EXPECT_FALSE(writer.WritesToConsole());
  ASSERT_TRUE(writer.Write(kText.substr(0, 4)));
  ASSERT_TRUE(writer.Write(kText.substr(4) + "\n\xff"));
  EXPECT_EQ(pipe.Drain(), kText + "\n\xff");
}

TEST(HandleWriter, ConsolesGetUtf16AndACutCharacterWhole) {
  Screen screen;
  if (screen.handle == INVALID_HANDLE_VALUE) {
    // Run from a pipe, wine has no console to give without a display; tests/cli/console_pty_test.py runs
    // this test on a terminal, where it has one.
    GTEST_SKIP() << "no console, error " << GetLastError();
  }
  HandleWriter writer(screen.handle);
  ASSERT_TRUE(writer.WritesToConsole());
  // Cut inside é, inside 应 and inside the emoji: each still shows as one character.
  for (const std::string& piece : {kText.substr(0, 4), kText.substr(4, 9), kText.substr(13, 7), kText.substr(20)}) {
    ASSERT_TRUE(writer.Write(piece));
  }
  EXPECT_EQ(screen.FirstLine(13), L"caf\u00e9 \u03b1\u03b2 \u5e94\u7528 \U0001F600");
}

TEST(HandleWriter, AFailedWriteSaysWhy) {
  Pipe pipe;
  HandleWriter writer(pipe.read);  // the reading end takes no writes
  const Result<> written = writer.Write("text");
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().Message().empty());
}

}  // namespace
}  // namespace util
