/*
 * Runs the line readers over memory buffers and compares the count and the text of every piece.
 * read_text_line counts a CR but not the LF, read_ini_line counts every byte it consumed, and
 * read_valid_text_line skips blank and "//" lines.
 */
#include <LineReader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Line {
  int32 count;
  std::string text;
  bool operator==(const Line&) const = default;
};

// GoogleTest prints mismatched lines through this operator.
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{" << l.count << ", \"" << l.text << "\"}";
}

template <class F>
std::vector<Line> read_all(const std::string& data, int32 size, F reader) {
  BMemoryIO io(data.data(), data.size());
  std::vector<Line> out;
  std::vector<char> buf(size_t(size) + 8, 'Z');
  // Bounds the loop in case a reader stops advancing.
  for (int guard = 0; guard < 100; ++guard) {
    int32 n = reader(io, buf.data(), size);
    EXPECT_EQ(buf[size_t(size)], 'Z') << "wrote past the buffer";
    // A count of 0 may also be an empty line, so the stream must be at its end too.
    if (n == 0 && korval::at_end(io)) break;
    out.push_back({n, buf.data()});
  }
  return out;
}

TEST(TextLine, CrLfLongLinesAndLastLine) {
  struct Case {
    std::string data;
    int32 size;
    std::vector<Line> want;
  } cases[] = {
      {"abc\r\n", 16, {{4, "abc"}}},
      {"abc\n", 16, {{3, "abc"}}},
      {"abc\ndef", 16, {{3, "abc"}, {3, "def"}}},
      {"a\n\nb\n", 16, {{1, "a"}, {0, ""}, {1, "b"}}},
      // Longer than size - 1: pieces; exactly size - 1: an empty line follows.
      {"abcdefgh\n", 4, {{3, "abc"}, {3, "def"}, {2, "gh"}}},
      {"abc\nd\n", 4, {{3, "abc"}, {0, ""}, {1, "d"}}},
      {"ab\r", 16, {{3, "ab"}}},  // a CR is cut even without LF
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_all(c.data, c.size, korval::read_text_line), c.want) << c.data;
}

// The counts add up to the input length: "abcdefg\n" with size 4 gives 3 + 3 + 2, the last being
// "g" and its LF.
TEST(IniLine, CountsConsumedBytes) {
  struct Case {
    std::string data;
    int32 size;
    std::vector<Line> want;
  } cases[] = {
      {"abc\r\n", 16, {{5, "abc"}}},
      {"abc\n\n", 16, {{4, "abc"}, {1, ""}}},
      {"last", 16, {{4, "last"}}},
      {"ab\r", 16, {{3, "ab\r"}}},  // CR kept when no LF follows
      {"abcdefg\n", 4, {{3, "abc"}, {3, "def"}, {2, "g"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_all(c.data, c.size, korval::read_ini_line), c.want) << c.data;
}

// The "\r\n" line counts as empty, and a single slash starts a valid line.
TEST(ValidLine, SkipsEmptyAndDoubleSlashLines) {
  const std::string data = "\n//x\n/x\n\r\na/b\n// tail\nab/c\n//\n\n";
  BMemoryIO io(data.data(), data.size());
  char buf[16];
  std::vector<std::string> got;
  while (korval::read_valid_text_line(io, buf, sizeof(buf)) > 0) got.push_back(buf);
  EXPECT_EQ(got, (std::vector<std::string>{"/x", "a/b", "ab/c"}));
}

}  // namespace
