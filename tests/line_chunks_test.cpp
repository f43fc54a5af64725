/*
 * Checks the cutting of a file into chunks of whole lines against a plain line-by-line reading of
 * the same bytes. In the random test a LineReader takes the header line from a temporary file,
 * then a LineChunkReader carries on from that reader and the same descriptor, so this order is
 * part of what is tested. Each chunk is listed line by line again, and its line number, limit and
 * byte count are compared with what was joined so far. Small fixed inputs cover blank lines at a
 * cut, a failing read and a very long line.
 */
#include "text/line_chunks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tavrine::text {
namespace {

// A file holding `content`, open for reading, removed at the end.
class ContentFile {
 public:
  explicit ContentFile(const std::string& content) {
    fd_ = ::mkstemp(path_);
    EXPECT_GE(fd_, 0);
    // The write leaves the descriptor's offset at the end of the content; without the seek after
    // it the first read would find nothing.
    EXPECT_EQ(::write(fd_, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~ContentFile() {
    ::close(fd_);
    ::unlink(path_);
  }
  int fd() const { return fd_; }

 private:
  // mkstemp replaces the six X's in place, so this has to be a writable array; the destructor
  // unlinks the name left here.
  char path_[32] = "/tmp/tavrine-chunks-XXXXXX";
  int fd_ = -1;
};

// Lines as LineReader hands them out: the straightforward reading the
// chunks are checked against.
std::vector<std::string> reader_lines(const std::string& content) {
  // Braces, because with parentheses this would declare a function with a string_view parameter
  // named content.
  LineReader reader{std::string_view(content)};
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line) == LineStatus::line) lines.emplace_back(line);
  return lines;
}

std::vector<std::string> listed_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  for_each_line(bytes, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

// Text of random lines: data, blanks, tabs, carriage returns, empty lines,
// lines longer than a vector's 64 bytes; with or without a last line feed.
std::string random_text(std::mt19937& random) {
  const std::string pieces[] = {"1 2 3", "", " ", "\t ", "\r", " \r", "x\ry", "  4.5e3  7",
                                std::string(70, 'z'), std::string(130, ' ') + "8"};
  std::uniform_int_distribution<int> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 300);
  std::string text;
  for (int i = length(random); i > 0; --i) text += pieces[piece(random)] + "\n";
  if (random() % 2 != 0) text += pieces[piece(random)];
  return text;
}

TEST(LineChunks, ListedLinesAreTheLineReadersOnRandomText) {
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_text(random);
    EXPECT_EQ(listed_lines(text), reader_lines(text)) << text;
  }
}

// Every chunk of whole lines, their line numbers, the data lines counted;
// read through a LineReader whose header line comes first.
TEST(LineChunks, ChunksCutTheFileIntoItsLinesAtEveryLimit) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const std::string text = random_text(random);
    const std::string content = "header\n" + text;
    const std::vector<std::string> expected = reader_lines(text);
    const ChunkLimit limit = round % 2 == 0 ? ChunkLimit::lines : ChunkLimit::data_lines;
    const std::size_t most = 1 + random() % 40;
    SCOPED_TRACE(text);
    ContentFile file(content);
    // The reader may already hold bytes beyond the header when the chunks take over; they must
    // come out in the first chunk, or joined would differ from text.
    LineReader reader(file.fd(), 16 + random() % 100);
    std::string_view line;
    ASSERT_EQ(reader.next(line), LineStatus::line);
    LineChunkReader chunks(reader, file.fd());
    LineChunk chunk;
    std::string joined;
    std::vector<std::string> lines;
    LineStatus status;
    while ((status = chunks.next(chunk, most, limit)) == LineStatus::line) {
      EXPECT_EQ(chunk.first_line(), static_cast<std::int64_t>(lines.size()) + 2);
      const std::vector<std::string> listed = listed_lines(chunk.view());
      std::size_t data_lines = 0;
      for (const std::string& text_line : listed) data_lines += !is_blank_line(text_line);
      if (limit == ChunkLimit::lines) {
        EXPECT_LE(listed.size(), most);
      } else {
        EXPECT_EQ(chunks.data_lines(), data_lines);
        EXPECT_LE(data_lines, most);
        // Short of the limit only at the end of the file.
        if (data_lines < most) {
          EXPECT_EQ(joined.size() + chunk.size(), text.size());
        }
      }
      // Added only after the checks above, which need the lines and bytes before this chunk. The 7
      // below is the header with its line feed.
      joined += chunk.view();
      lines.insert(lines.end(), listed.begin(), listed.end());
      EXPECT_EQ(chunks.bytes_read(), 7 + joined.size());
    }
    EXPECT_EQ(status, LineStatus::end_of_file);
    EXPECT_EQ(joined, text);
    EXPECT_EQ(lines, expected);
  }
}

TEST(LineChunks, DataLinesEndTheChunkAndBlankLinesStartTheNext) {
  ContentFile file("a\n\n \nb\r\n\t\nc\n\nd");
  LineReader reader(file.fd());
  LineChunkReader chunks(reader, file.fd());
  LineChunk chunk;
  ASSERT_EQ(chunks.next(chunk, 2, ChunkLimit::data_lines), LineStatus::line);
  // b is the second data line, so the cut comes right after its line feed; the tab line, the
  // fifth, is left to open the next chunk.
  EXPECT_EQ(chunk.view(), "a\n\n \nb\r\n");
  EXPECT_EQ(chunk.first_line(), 1);
  ASSERT_EQ(chunks.next(chunk, 2, ChunkLimit::data_lines), LineStatus::line);
  EXPECT_EQ(chunk.view(), "\t\nc\n\nd");
  EXPECT_EQ(chunk.first_line(), 5);
  EXPECT_EQ(chunks.data_lines(), 2u);
  EXPECT_EQ(chunks.next(chunk, 2, ChunkLimit::data_lines), LineStatus::end_of_file);
  EXPECT_EQ(chunk.size(), 0u);
}

TEST(LineChunks, AFailedReadIsReportedAfterTheWholeLinesBeforeIt) {
  // A directory can be opened for reading, but read on it fails with EISDIR: a read error with no
  // line before it.
  const int directory = ::open("/tmp", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  LineReader reader(directory);
  LineChunkReader chunks(reader, directory);
  LineChunk chunk;
  EXPECT_EQ(chunks.next(chunk, 4, ChunkLimit::lines), LineStatus::failed);
  EXPECT_EQ(chunks.error(), EISDIR);
  ::close(directory);
}

TEST(LineChunks, ALineLongerThanTheReadsGrowsTheChunk) {
  const std::string line(3 << 20, 'w');
  ContentFile file(line + "\nnext\n");
  LineReader reader(file.fd(), 64);
  LineChunkReader chunks(reader, file.fd());
  LineChunk chunk;
  ASSERT_EQ(chunks.next(chunk, 1, ChunkLimit::lines), LineStatus::line);
  EXPECT_EQ(chunk.view(), line + "\n");
  ASSERT_EQ(chunks.next(chunk, 1, ChunkLimit::lines), LineStatus::line);
  EXPECT_EQ(chunk.view(), "next\n");
  EXPECT_EQ(chunk.first_line(), 2);
}

}  // namespace
}  // namespace tavrine::text
