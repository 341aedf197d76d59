#include "cli/BufferedOutput.h"

namespace zarno::cli {
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

BufferedOutput::Block::Block(std::ostream& target) : target_(target), storage_(kBlockBytes) {
  setp(storage_.data(), storage_.data() + storage_.size());
}

bool BufferedOutput::Block::HandOver() {
  const std::streamsize pending = pptr() - pbase();
  if (pending > 0) target_.write(pbase(), pending);
  setp(storage_.data(), storage_.data() + storage_.size());
  return static_cast<bool>(target_);
}

BufferedOutput::Block::int_type BufferedOutput::Block::overflow(int_type c) {
  if (!HandOver()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int BufferedOutput::Block::sync() {
  if (!HandOver()) return -1;
  target_.flush();
  return target_ ? 0 : -1;
}

BufferedOutput::BufferedOutput(std::ostream& target) : block_(target), stream_(&block_) {}

BufferedOutput::~BufferedOutput() {
  block_.HandOver();
}

}  // namespace zarno::cli
