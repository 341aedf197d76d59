// What a command prints, collected and handed to its stream in blocks of 64 KiB, so that a
// long listing costs a few writes instead of one per insertion.
#pragma once

#include <ostream>
#include <streambuf>
#include <vector>

namespace zarno::cli {

class BufferedOutput {
 public:
  explicit BufferedOutput(std::ostream& target);
  ~BufferedOutput();  // hands over what is left
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  std::ostream& Stream() { return stream_; }
  std::streambuf& Buffer() { return block_; }
  // Hands over what is collected and flushes the target.
  void Flush() { stream_.flush(); }

 private:
  class Block : public std::streambuf {
   public:
    explicit Block(std::ostream& target);
    bool HandOver();

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    std::ostream& target_;
    std::vector<char> storage_;
  };

  Block block_;
  std::ostream stream_;
};

}  // namespace zarno::cli
