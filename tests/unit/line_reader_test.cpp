#include "driver/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"

namespace fsprog {
namespace {

struct ReadLine {
  std::string text;
  bool overLong;
  bool operator==(const ReadLine& other) const {
    return text == other.text && overLong == other.overLong;
  }
};

std::ostream& operator<<(std::ostream& out, const ReadLine& line) {
  return out << '"' << line.text << '"' << (line.overLong ? " (over-long)" : "");
}

// Reads a whole file in blocks of the given size, through a reader whose own
// buffer is smaller still, so that lines straddle every boundary.
std::vector<ReadLine> readAll(const std::string& content, std::size_t fileBlock = 3,
                              long failAfter = -1) {
  testing::MemoryFile file(std::make_shared<const std::string>(content),
                           testing::MemoryFileOptions{fileBlock, failAfter, 0});
  LineReader reader(file, 5);
  EXPECT_TRUE(reader.start());
  std::vector<ReadLine> lines;
  LineReader::Line line;
  while (reader.next(line)) lines.push_back({std::string(line.text), line.overLong});
  return lines;
}

TEST(LineReader, LineEnds) {
  using Lines = std::vector<ReadLine>;
  EXPECT_EQ(readAll(""), Lines{});
  EXPECT_EQ(readAll("\n"), (Lines{{"", false}}));
  EXPECT_EQ(readAll("A\nB\n"), (Lines{{"A", false}, {"B", false}}));
  EXPECT_EQ(readAll("A\nB"), (Lines{{"A", false}, {"B", false}}));  // no final line feed
  EXPECT_EQ(readAll("A\r\nB\r\n"), (Lines{{"A", false}, {"B", false}}));
  EXPECT_EQ(readAll("A\rB\r\r\n"), (Lines{{"A\rB\r", false}}));  // only CR before LF goes
  EXPECT_EQ(readAll("\r\r\r"), (Lines{{"\r\r\r", false}}));
  EXPECT_EQ(readAll("\n\n"), (Lines{{"", false}, {"", false}}));
}

TEST(LineReader, NulCutsTheLine) {
  EXPECT_EQ(readAll(std::string("AB\0CD\nE", 7)),
            (std::vector<ReadLine>{{"AB", false}, {"E", false}}));
}

TEST(LineReader, LengthLimit) {
  const std::string max(255, 'x');
  EXPECT_EQ(readAll(max + "\n"), (std::vector<ReadLine>{{max, false}}));
  EXPECT_EQ(readAll(max + "\r\n"), (std::vector<ReadLine>{{max, false}}));
  EXPECT_EQ(readAll(max + "\r"), (std::vector<ReadLine>{{max, true}}));  // the CR counts here
  EXPECT_EQ(readAll(max + "y\nnext"), (std::vector<ReadLine>{{max, true}, {"next", false}}));
  // Ten megabytes on one line: cut, and the next line is intact.
  EXPECT_EQ(readAll(std::string(10 << 20, 'z') + "\nnext", 65536),
            (std::vector<ReadLine>{{std::string(255, 'z'), true}, {"next", false}}));
}

TEST(LineReader, ReadErrorsEndTheReadingAndDropTheCutLine) {
  testing::MemoryFile unreadable(std::make_shared<const std::string>("PID=3102\n"),
                                 testing::MemoryFileOptions{4, 0, 0});
  LineReader failsAtOnce(unreadable);
  EXPECT_FALSE(failsAtOnce.start());

  // The error comes 7 bytes in, in the middle of "BBBB": that line is lost,
  // not handed on cut short, and the reader says why it stopped.
  testing::MemoryFile file(std::make_shared<const std::string>("AAAA\nBBBB\nCCCC\n"),
                           testing::MemoryFileOptions{3, 7, 0});
  LineReader reader(file, 5);
  ASSERT_TRUE(reader.start());
  LineReader::Line line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line.text, "AAAA");
  EXPECT_FALSE(reader.failed());
  EXPECT_FALSE(reader.next(line));
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.next(line));  // and stays stopped
  EXPECT_TRUE(reader.failed());

  // At the end of the file nothing failed.
  testing::MemoryFile whole(std::make_shared<const std::string>("AAAA"),
                            testing::MemoryFileOptions{3, -1, 0});
  LineReader complete(whole, 5);
  ASSERT_TRUE(complete.start());
  ASSERT_TRUE(complete.next(line));
  EXPECT_FALSE(complete.next(line));
  EXPECT_FALSE(complete.failed());
}

}  // namespace
}  // namespace fsprog
