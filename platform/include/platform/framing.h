#pragma once
// The frame format both ends of the game link speak: "__JSON__START__", the
// compact JSON text of one message (an object), "__JSON__END__". There is no
// length field. So that no text can end a frame early, every "__JSON__" inside
// a JSON string is written as "\u005f_JSON__", which any JSON decoder reads back.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace platform::framing {

inline constexpr std::string_view kStartMarker = "__JSON__START__";
inline constexpr std::string_view kEndMarker = "__JSON__END__";
// Largest frame text (between the markers) a reader accepts by default.
inline constexpr std::size_t kDefaultMaxFrameBytes = 1 << 20;
// Deepest nesting of arrays and objects a reader accepts by default.
inline constexpr int kDefaultMaxDepth = 64;

// Rewrites each "__JSON__" in a JSON text as "\u005f_JSON__". Outside strings
// a JSON text cannot hold underscores, so this touches only string contents.
std::string escapeMarkers(std::string_view json);

// The message's compact JSON text with the markers escaped, without the frame markers.
std::string encodeText(const Value& message);
// One whole frame, ready to write.
std::string encode(const Value& message);

// Cuts a byte stream into frames. Feed it bytes as they arrive and take the
// results with next(). Line feeds and carriage returns are dropped from the
// stream (JSON needs neither: inside a string they are always escaped), bytes
// outside frames are skipped, a frame that is not a JSON object is reported
// and skipped, and a frame over the size limit is reported once: after that
// the reader takes nothing more and the caller should close the connection.
class FrameReader {
 public:
  enum class Kind {
    Message,   // value holds the decoded object, text its JSON text
    Invalid,   // text was not a JSON object (or nested too deeply); skipped
    Oversize,  // a frame grew past the limit; the reader has stopped
  };
  struct Item {
    Kind kind = Kind::Message;
    std::string text;
    Value value;
  };

  explicit FrameReader(std::size_t maxFrameBytes = kDefaultMaxFrameBytes, int maxDepth = kDefaultMaxDepth);

  void feed(std::string_view bytes);
  // The next result in stream order; false when no complete frame waits.
  bool next(Item& out);
  // True once a frame over the limit was seen.
  bool failed() const { return failed_; }
  // Bytes held back (a partial frame or the tail of a partial start marker).
  std::size_t pending() const { return buffer_.size() - begin_; }
  void clear();

 private:
  void compact();

  std::size_t maxFrameBytes_;
  int maxDepth_;
  std::string buffer_;
  std::size_t begin_ = 0;  // first unconsumed byte of buffer_
  std::size_t scan_ = 0;   // where the search for the end marker resumes
  bool inFrame_ = false;   // buffer_ at begin_ holds a start marker
  bool failed_ = false;
  bool oversizeReported_ = false;
};

// Deepest nesting of arrays and objects in a JSON text (strings skipped);
// stops counting once past limit.
int nestingDepth(std::string_view json, int limit);

}  // namespace platform::framing
