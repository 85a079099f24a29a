#include "platform/framing.h"

#include <algorithm>

namespace platform::framing {

namespace {
constexpr std::string_view kMarkerWord = "__JSON__";
constexpr std::string_view kEscapedUnderscore = "\\u005f";
}  // namespace

std::string escapeMarkers(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  // Each occurrence is checked in the original text, so overlapping ones
  // ("__JSON__JSON__") are broken as well.
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '_' && json.compare(i, kMarkerWord.size(), kMarkerWord) == 0) {
      out += kEscapedUnderscore;
    } else {
      out += json[i];
    }
  }
  return out;
}

std::string encodeText(const Value& message) { return escapeMarkers(compactJson(message)); }

std::string encode(const Value& message) {
  std::string text = encodeText(message);
  std::string out;
  out.reserve(kStartMarker.size() + text.size() + kEndMarker.size());
  out += kStartMarker;
  out += text;
  out += kEndMarker;
  return out;
}

int nestingDepth(std::string_view json, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : json) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return deepest;
}

FrameReader::FrameReader(std::size_t maxFrameBytes, int maxDepth)
    : maxFrameBytes_(maxFrameBytes), maxDepth_(maxDepth) {}

void FrameReader::clear() {
  buffer_.clear();
  begin_ = scan_ = 0;
  inFrame_ = failed_ = oversizeReported_ = false;
}

void FrameReader::compact() {
  if (begin_ == 0) return;
  if (begin_ < 65536 && begin_ * 2 < buffer_.size()) return;
  buffer_.erase(0, begin_);
  scan_ = scan_ > begin_ ? scan_ - begin_ : 0;
  begin_ = 0;
}

void FrameReader::feed(std::string_view bytes) {
  if (failed_) return;
  compact();
  buffer_.reserve(buffer_.size() + bytes.size());
  // Whole runs between line breaks are copied at once.
  while (!bytes.empty()) {
    std::size_t cut = bytes.find_first_of("\r\n");
    buffer_.append(bytes.substr(0, cut));
    if (cut == std::string_view::npos) break;
    bytes.remove_prefix(cut + 1);
  }
}

bool FrameReader::next(Item& out) {
  if (failed_) {
    if (oversizeReported_) return false;
    oversizeReported_ = true;
    out = Item{Kind::Oversize, {}, {}};
    return true;
  }
  for (;;) {
    if (!inFrame_) {
      std::size_t start = buffer_.find(kStartMarker, begin_);
      if (start == std::string::npos) {
        // Skip what cannot begin a frame; keep a tail that may be half a marker.
        std::size_t keep = kStartMarker.size() - 1;
        if (buffer_.size() - begin_ > keep) begin_ = buffer_.size() - keep;
        return false;
      }
      begin_ = start;
      scan_ = start + kStartMarker.size();
      inFrame_ = true;
    }
    const std::size_t textBegin = begin_ + kStartMarker.size();
    std::size_t end = buffer_.find(kEndMarker, std::max(scan_, textBegin));
    if (end == std::string::npos) {
      if (buffer_.size() - textBegin > maxFrameBytes_) {
        failed_ = true;
        return next(out);
      }
      std::size_t tail = kEndMarker.size() - 1;
      scan_ = std::max(textBegin, buffer_.size() > tail ? buffer_.size() - tail : 0);
      return false;
    }
    std::string_view text(buffer_.data() + textBegin, end - textBegin);
    // A start marker inside means the frame before it was cut short: report
    // the broken part and go on with the frame that starts there.
    std::size_t restart = text.find(kStartMarker);
    if (restart != std::string_view::npos) {
      out = Item{Kind::Invalid, std::string(text.substr(0, restart)), {}};
      begin_ = textBegin + restart;
      scan_ = end;
      return true;
    }
    if (text.size() > maxFrameBytes_) {
      failed_ = true;
      return next(out);
    }
    out.text.assign(text);
    begin_ = end + kEndMarker.size();
    scan_ = begin_;
    inFrame_ = false;
    if (nestingDepth(out.text, maxDepth_) > maxDepth_) {
      out.kind = Kind::Invalid;
      out.value = Value();
      return true;
    }
    out.value = parseJson(out.text);
    out.kind = out.value.is_object() ? Kind::Message : Kind::Invalid;
    if (out.kind == Kind::Invalid) out.value = Value();
    return true;
  }
}

}  // namespace platform::framing
