// A path as one shell word: a real shell gives back exactly the text,
// whatever it holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/text/shell_word.h"

namespace sonalt {
namespace {

std::string ThroughShell(const std::string& word) {
  const std::string command = "printf %s " + word;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return "(no shell)";
  std::string out;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  ::pclose(p);
  return out;
}

TEST(ShellWordTest, AShellGivesBackTheTextAndPlainPathsStayAsTheyAre) {
  EXPECT_EQ(ShellWord("/tmp/in.bin"), "/tmp/in.bin");
  EXPECT_EQ(ShellWord("a-b_c.d,e:f=g@h%i+j"), "a-b_c.d,e:f=g@h%i+j");
  for (const std::string text : {"with space", "it's", "$(touch /tmp/no)", "a;b|c&d", "`x`", "-n", "*", "\"q\"", "\\",
                                 "\xE5\x85\xA5\xE5\x8A\x9B.bin", "", "''"}) {
    const std::string word = ShellWord(text);
    EXPECT_EQ(ThroughShell(word), text) << word;
  }
}

}  // namespace
}  // namespace sonalt
