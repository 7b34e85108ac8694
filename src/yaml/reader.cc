#include "yaml/reader.h"

#include "base/utf8.h"

#include <fmt/format.h>
#include <yaml.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace keyloom::yaml {
namespace {

// libyaml's mark index counts characters of the decoded text (a CRLF counts two, the opening
// BOM nothing); this turns it into a byte offset. Marks arrive almost in order, so a cursor
// that walks from the last answer keeps the whole parse linear.
class OffsetMap {
 public:
  explicit OffsetMap(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) base_ = 3;
    text_ = text.substr(base_);
  }

  Mark mark(const yaml_mark_t& m) { return Mark{m.line, m.column, offset(m.index)}; }

 private:
  std::size_t offset(std::size_t index) {
    while (index_ < index && off_ < text_.size()) {
      off_ += width(static_cast<unsigned char>(text_[off_]));
      ++index_;
    }
    while (index_ > index && off_ > 0) {
      --off_;
      while (off_ > 0 && isUtf8Continuation(static_cast<unsigned char>(text_[off_]))) --off_;
      --index_;
    }
    if (off_ > text_.size()) off_ = text_.size();
    return base_ + off_;
  }

  // libyaml has checked the text, so every lead byte starts a whole sequence.
  static std::size_t width(unsigned char lead) {
    return std::max<std::size_t>(1, utf8SequenceLength(lead));
  }

  std::string_view text_;
  std::size_t base_ = 0;
  std::size_t index_ = 0;
  std::size_t off_ = 0;
};

// 1-based line of a byte offset, with libyaml's line breaks (CRLF, CR, LF, NEL, LS, PS).
std::size_t lineAtByte(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x85) {
      ++line;
      ++i;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      ++line;
      i += 2;
    }
  }
  return line;
}

Error parserError(const yaml_parser_t& p, std::string_view bytes) {
  std::string problem = p.problem != nullptr ? p.problem : "unknown problem";
  switch (p.error) {
    case YAML_MEMORY_ERROR:
      return Error("yaml: out of memory");
    case YAML_READER_ERROR:
      return Error(fmt::format("yaml: line {}: {} (0x{:x} at byte {})",
                               lineAtByte(bytes, p.problem_offset), problem, p.problem_value,
                               p.problem_offset));
    default:
      break;
  }
  std::string msg = fmt::format("yaml: line {}: {}", p.problem_mark.line + 1, problem);
  if (p.context != nullptr) {
    msg += fmt::format(" ({} at line {})", p.context, p.context_mark.line + 1);
  }
  return Error(std::move(msg));
}

struct ParserHandle {
  yaml_parser_t parser;
  ParserHandle() { yaml_parser_initialize(&parser); }
  ~ParserHandle() { yaml_parser_delete(&parser); }
  ParserHandle(const ParserHandle&) = delete;
  ParserHandle& operator=(const ParserHandle&) = delete;
};

struct EventHandle {
  yaml_event_t event{};
  bool live = false;
  ~EventHandle() { reset(); }
  void reset() {
    if (live) yaml_event_delete(&event);
    live = false;
  }
};

std::string str(const yaml_char_t* s) {
  return s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s));
}

ScalarStyle scalarStyle(yaml_scalar_style_t s) {
  switch (s) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
      return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE:
      return ScalarStyle::Folded;
    default:
      return ScalarStyle::Plain;
  }
}

class Builder {
 public:
  explicit Builder(Document& doc) : doc_(doc) {}

  Node* make(NodeKind kind, const Mark& start, const Mark& end) {
    Node& n = doc_.arena.emplace_back();
    n.kind = kind;
    n.start = start;
    n.end = end;
    return &n;
  }

  // Places a finished or opened node in its parent. Children gather on shared stacks and
  // move into an exactly sized vector when their collection closes: one allocation each.
  void attach(const Node* n) {
    if (stack_.empty()) {
      doc_.root = n;
      return;
    }
    Frame& top = stack_.back();
    if (top.node->kind == NodeKind::Sequence) {
      items_.push_back(n);
    } else if (top.key == nullptr) {
      top.key = n;
    } else {
      pairs_.emplace_back(top.key, n);
      top.key = nullptr;
    }
  }

  void open(Node* n) {
    attach(n);
    stack_.push_back(Frame{n, nullptr, items_.size(), pairs_.size()});
  }

  // Closes the innermost collection; its anchor becomes usable only now, so an alias inside
  // its own anchored node is unknown and the tree never has a cycle.
  void close(const Mark& end) {
    Frame f = stack_.back();
    stack_.pop_back();
    Node* n = f.node;
    if (n->kind == NodeKind::Sequence) {
      n->items.assign(items_.begin() + static_cast<std::ptrdiff_t>(f.items), items_.end());
      items_.resize(f.items);
    } else {
      n->pairs.assign(pairs_.begin() + static_cast<std::ptrdiff_t>(f.pairs), pairs_.end());
      pairs_.resize(f.pairs);
    }
    n->end = end;
    anchor(n);
  }

  void anchor(const Node* n) {
    if (!n->anchor.empty()) anchors_[n->anchor] = n;
  }

  const Node* lookup(const std::string& name) const {
    auto it = anchors_.find(name);
    return it == anchors_.end() ? nullptr : it->second;
  }

  std::size_t depth() const { return stack_.size(); }

 private:
  struct Frame {
    Node* node;
    const Node* key;
    std::size_t items, pairs;  // where this collection's children begin on the shared stacks
  };
  Document& doc_;
  std::vector<Frame> stack_;
  std::vector<const Node*> items_;
  std::vector<std::pair<const Node*, const Node*>> pairs_;
  std::unordered_map<std::string, const Node*> anchors_;
};

// The daemon's reader knows no `\/` escape; a double-quoted scalar holding one is refused.
void checkEscapes(std::string_view bytes, const Mark& start, const Mark& end,
                  std::vector<Warning>& out) {
  std::string_view raw = bytes.substr(start.offset, end.offset - start.offset);
  std::size_t line = start.line + 1;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\n') ++line;
    if (raw[i] != '\\' || i + 1 >= raw.size()) continue;
    if (raw[++i] == '/') {
      out.push_back({line, "it does not accept the escape \\/ in a double-quoted text"});
      return;
    }
    if (raw[i] == '\n') ++line;
  }
}

// An empty node written as a tag right before a comma in braces or brackets (`{a: !!str, b: 1}`):
// the daemon's reader takes the comma for part of the tag, and then refuses anything but the
// collection's end after it.
void checkTagBeforeComma(std::string_view bytes, const Mark& start, std::vector<Warning>& out) {
  std::size_t p = start.offset;
  if (p < bytes.size() && bytes[p] == '&') {
    while (p < bytes.size() && bytes[p] != ' ' && bytes[p] != '\n' && bytes[p] != '\t') ++p;
    while (p < bytes.size() && (bytes[p] == ' ' || bytes[p] == '\t')) ++p;
  }
  if (p >= bytes.size() || bytes[p] != '!') return;
  const std::size_t tag = p;
  while (p < bytes.size() &&
         std::string_view(" \t\r\n,[]{}").find(bytes[p]) == std::string_view::npos) {
    ++p;
  }
  if (p >= bytes.size() || bytes[p] != ',') return;
  std::size_t q = p + 1;
  for (;;) {
    while (q < bytes.size() && std::string_view(" \t\r\n").find(bytes[q]) != std::string_view::npos)
      ++q;
    if (q < bytes.size() && bytes[q] == '#') {
      while (q < bytes.size() && bytes[q] != '\n') ++q;
      continue;
    }
    break;
  }
  if (q < bytes.size() && (bytes[q] == '}' || bytes[q] == ']')) return;
  out.push_back(
      {lineAtByte(bytes, tag), fmt::format("it reads the comma after the tag {} as part of the tag",
                                           bytes.substr(tag, p - tag))});
}

// The daemon's reader takes a byte order mark at the start of a later line for text, which
// leaves a line it cannot read; libyaml skips it.
void checkByteOrderMarks(std::string_view bytes, std::vector<Warning>& out) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  for (std::size_t at = bytes.find(kBom, 1); at != std::string_view::npos;
       at = bytes.find(kBom, at + 1)) {
    if (bytes[at - 1] == '\n' || bytes[at - 1] == '\r') {
      out.push_back({lineAtByte(bytes, at),
                     "it does not accept a byte order mark after the "
                     "start of the file"});
      return;
    }
  }
}

// Where libyaml and the daemon's reader part: libyaml stops at the escape \' in a double-quoted
// text (at the backslash), and at a colon right before a comma or a closing bracket in braces
// or brackets (`{omitted value:,}`), which the daemon reads as the last character of the
// plain text before it; and at some tabs before a comment (see tabBeforeComment).
struct Quirk {
  enum Kind { QuoteEscape, ColonBeforeIndicator, TabBeforeComment } kind;
  std::size_t at;
  // For a tab: every tab position the daemon passes over with it, and whether the daemon
  // refuses the file there after all.
  std::vector<std::size_t> tabs = {};
  bool refused = false;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool isBreak(char c) {
  return c == '\n' || c == '\r';
}

std::size_t lineStartOf(std::string_view bytes, std::size_t at) {
  while (at > 0 && !isBreak(bytes[at - 1])) --at;
  return at;
}

// Where the line that starts at `start` ends: its line break, or the end of the text.
std::size_t lineEndOf(std::string_view bytes, std::size_t start) {
  while (start < bytes.size() && !isBreak(bytes[start])) ++start;
  return start;
}

std::size_t afterBlanks(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && isBlank(bytes[at])) ++at;
  return at;
}

// The start of the line after the one that ends at `end` (a CRLF is one break).
std::size_t nextLineStart(std::string_view bytes, std::size_t end) {
  if (end < bytes.size() && bytes[end] == '\r') ++end;
  if (end < bytes.size() && bytes[end] == '\n') ++end;
  return end;
}

// How far the daemon's reader looks ahead from the end of one comment line for the next one
// of the same run, in bytes.
constexpr std::size_t kCommentRunReach = 512;

// The daemon's reader, unlike libyaml, takes the comment lines that follow a comment reached
// between tokens as one run: it looks ahead over blanks (tabs too) and empty lines for the next
// line that starts with #, and passes over everything up to it. A comment right after a token on
// its line is taken alone, and the run ends there. So a comment line whose first comment was
// reached between tokens (a line of its own, or after a sequence entry's dash or a document
// marker, which take no comment of their own) opens a run. Gives the position of the line break
// that ends the comment line before the line at `lineStart`, when that line continues a run.
// Whether a line of content, from its first character, is only what takes no comment of its own
// before a comment: sequence entries' dashes, or a document marker at the start of the line.
bool opensRun(std::string_view line, bool atLineStart) {
  std::size_t i = 0;
  if (atLineStart && (line.starts_with("---") || line.starts_with("..."))) {
    i = 3;
  } else {
    while (i < line.size() && line[i] == '-' && i + 1 < line.size() && isBlank(line[i + 1])) {
      i = afterBlanks(line, i + 1);
    }
    if (i == 0) return false;
  }
  if (i < line.size() && isBlank(line[i])) i = afterBlanks(line, i);
  return i > 0 && i < line.size() && line[i] == '#' && isBlank(line[i - 1]);
}

std::optional<std::size_t> runBefore(std::string_view bytes, std::size_t lineStart) {
  std::size_t start = lineStart;
  for (;;) {
    if (start == 0) return std::nullopt;
    std::size_t end = start - 1;
    if (bytes[end] == '\n' && end > 0 && bytes[end - 1] == '\r') --end;
    const std::size_t prev = lineStartOf(bytes, end);
    const std::size_t first = afterBlanks(bytes, prev);
    if (first == end) {  // an empty line, or blanks only
      start = prev;
      continue;
    }
    if (bytes[first] == '#') return end;
    if (opensRun(bytes.substr(first, end - first), first == prev)) return end;
    return std::nullopt;
  }
}

// The tabs the daemon passes over in the run that goes on after the comment line ending at
// `runEnd`: the blanks before each later comment line within reach, and those of the empty
// lines between two of them.
std::vector<std::size_t> runTabs(std::string_view bytes, std::size_t runEnd) {
  std::vector<std::size_t> tabs;
  for (;;) {
    std::vector<std::size_t> pending;
    std::size_t line = nextLineStart(bytes, runEnd);
    std::size_t hash = std::string_view::npos;
    while (line < bytes.size() && line != runEnd) {
      const std::size_t first = afterBlanks(bytes, line);
      for (std::size_t i = line; i < first; ++i) {
        if (bytes[i] == '\t') pending.push_back(i);
      }
      if (first < bytes.size() && bytes[first] == '#') {
        hash = first;
        break;
      }
      if (first < bytes.size() && !isBreak(bytes[first])) break;  // a line of content
      if (first >= bytes.size()) break;
      line = nextLineStart(bytes, first);
    }
    if (hash == std::string_view::npos || hash - runEnd >= kCommentRunReach) return tabs;
    tabs.insert(tabs.end(), pending.begin(), pending.end());
    runEnd = lineEndOf(bytes, hash);
  }
}

// libyaml refuses a tab where a token may start, before a comment too; the daemon's reader
// passes over it in a run of comment lines (runBefore), and before a comment right after a
// token on the same line, but a sequence entry's dash. Gives the quirk for the tab at `at`,
// when the rest of its line is blanks and a comment, or blanks only; nothing when the tab
// stands before other text, which both refuse.
std::optional<Quirk> tabBeforeComment(std::string_view bytes, std::size_t at) {
  const std::size_t text = afterBlanks(bytes, at);
  const bool comment = text < bytes.size() && bytes[text] == '#';
  if (!comment && text < bytes.size() && !isBreak(bytes[text])) return std::nullopt;
  Quirk q{Quirk::TabBeforeComment, at};
  const std::size_t start = lineStartOf(bytes, at);
  std::size_t token = at;
  while (token > start && isBlank(bytes[token - 1])) --token;
  if (token > start) {
    if (!comment) return std::nullopt;
    q.refused = bytes[token - 1] == '-';
    for (std::size_t i = at; i < text; ++i) {
      if (bytes[i] == '\t') q.tabs.push_back(i);
    }
    return q;
  }
  const auto run = runBefore(bytes, start);
  if (run) q.tabs = runTabs(bytes, *run);
  if (std::find(q.tabs.begin(), q.tabs.end(), at) != q.tabs.end()) return q;
  if (!comment) return std::nullopt;
  // Refused, but read on as a blank so that the rest of the file can still be shown.
  q.refused = true;
  q.tabs.clear();
  for (std::size_t i = at; i < text; ++i) {
    if (bytes[i] == '\t') q.tabs.push_back(i);
  }
  return q;
}

// One pass of libyaml over the text. When it stops at one of the quirks, `quirk` says where.
Result<Document> parseText(std::string_view bytes, std::optional<Quirk>& quirk) {
  if (bytes.size() > kMaxInputBytes) {
    return fail(fmt::format("yaml: input is too large ({} bytes; the limit is {} MiB)",
                            bytes.size(), kMaxInputBytes >> 20));
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return fail("yaml: line 1: UTF-16 input is not supported (save the file as UTF-8)");
  }

  Document doc;
  Builder builder(doc);
  OffsetMap offsets(bytes);
  ParserHandle ph;
  // libyaml asserts on a null input even when it is empty.
  static const unsigned char kEmpty[1] = {0};
  const auto* input =
      bytes.data() != nullptr ? reinterpret_cast<const unsigned char*>(bytes.data()) : kEmpty;
  yaml_parser_set_input_string(&ph.parser, input, bytes.size());

  bool inDocument = false;
  for (;;) {
    EventHandle ev;
    // After an error or the stream's end libyaml keeps returning 1 with an empty event, so
    // both end the loop.
    if (!yaml_parser_parse(&ph.parser, &ev.event)) {
      const std::size_t at = offsets.mark(ph.parser.problem_mark).offset;
      const std::string_view problem = ph.parser.problem != nullptr ? ph.parser.problem : "";
      if (problem == "found unknown escape character" && bytes.substr(at, 2) == "\\'") {
        quirk = Quirk{Quirk::QuoteEscape, at};
      } else if (problem == "found unexpected ':'" && at + 1 < bytes.size() && bytes[at] == ':' &&
                 (bytes[at + 1] == ',' || bytes[at + 1] == '}' || bytes[at + 1] == ']')) {
        quirk = Quirk{Quirk::ColonBeforeIndicator, at};
      } else if (problem == "found character that cannot start any token" && at < bytes.size() &&
                 bytes[at] == '\t') {
        quirk = tabBeforeComment(bytes, at);
      }
      return fail(parserError(ph.parser, bytes));
    }
    ev.live = true;
    const yaml_event_t& e = ev.event;
    if (e.type == YAML_STREAM_END_EVENT || e.type == YAML_NO_EVENT) break;
    if (e.type == YAML_DOCUMENT_END_EVENT) break;  // only the first document counts
    if (e.type == YAML_STREAM_START_EVENT) continue;
    if (e.type == YAML_DOCUMENT_START_EVENT) {
      inDocument = true;
      if (const auto* v = e.data.document_start.version_directive;
          v != nullptr && (v->major != 1 || v->minor != 1)) {
        doc.warnings.push_back(
            {offsets.mark(e.start_mark).line + 1,
             fmt::format("it does not accept the directive %YAML {}.{}", v->major, v->minor)});
      }
      continue;
    }
    if (!inDocument) continue;

    Mark start = offsets.mark(e.start_mark);
    Mark end = offsets.mark(e.end_mark);
    bool makesNode = e.type == YAML_SCALAR_EVENT || e.type == YAML_SEQUENCE_START_EVENT ||
                     e.type == YAML_MAPPING_START_EVENT || e.type == YAML_ALIAS_EVENT;
    if (makesNode && doc.arena.size() >= kMaxNodes) {
      return fail(fmt::format("yaml: line {}: document has too many nodes (the limit is {})",
                              start.line + 1, kMaxNodes));
    }
    switch (e.type) {
      case YAML_SCALAR_EVENT: {
        Node* n = builder.make(NodeKind::Scalar, start, end);
        n->text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        n->style = scalarStyle(e.data.scalar.style);
        if (n->style == ScalarStyle::DoubleQuoted &&
            n->text.size() + 2 < end.offset - start.offset) {
          // Only a scalar shorter than its source holds an escape (or a folded line).
          checkEscapes(bytes, start, end, doc.warnings);
        }
        n->tag = str(e.data.scalar.tag);
        n->anchor = str(e.data.scalar.anchor);
        if (!n->tag.empty() && n->text.empty() && n->style == ScalarStyle::Plain) {
          checkTagBeforeComma(bytes, start, doc.warnings);
        }
        builder.attach(n);
        builder.anchor(n);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (builder.depth() >= kMaxDepth) {
          return fail(fmt::format("yaml: line {}: nesting is too deep (more than {} levels)",
                                  start.line + 1, kMaxDepth));
        }
        bool seq = e.type == YAML_SEQUENCE_START_EVENT;
        Node* n = builder.make(seq ? NodeKind::Sequence : NodeKind::Mapping, start, end);
        if (seq) {
          n->tag = str(e.data.sequence_start.tag);
          n->anchor = str(e.data.sequence_start.anchor);
          n->flow = e.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
        } else {
          n->tag = str(e.data.mapping_start.tag);
          n->anchor = str(e.data.mapping_start.anchor);
          n->flow = e.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
        }
        builder.open(n);
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        builder.close(end);
        break;
      case YAML_ALIAS_EVENT: {
        std::string name = str(e.data.alias.anchor);
        const Node* target = builder.lookup(name);
        if (target == nullptr) {
          return fail(
              fmt::format("yaml: line {}: unknown anchor \"{}\" referenced", start.line + 1, name));
        }
        Node* n = builder.make(NodeKind::Alias, start, end);
        n->text = std::move(name);
        n->target = target;
        builder.attach(n);
        break;
      }
      default:
        break;
    }
  }
  checkByteOrderMarks(bytes, doc.warnings);
  return doc;
}

}  // namespace

// Where libyaml refuses what the daemon reads (see Quirk), the text is read again with the
// spot changed so that libyaml reads it, every offset kept, and the texts it lands in are made
// what the daemon reads: \' goes in as \e, whose escape characters become quotes again (a
// text that also holds an escape character of its own is refused as libyaml refuses it); the
// colon goes in as a letter that becomes the colon again; the tab goes in as a blank.
Result<Document> parse(std::string_view bytes) {
  // Each spot costs one more pass over the text: a file may have as many as 32 MiB of passes
  // allow, and 64 whatever its size.
  constexpr std::size_t kQuirkBudget = std::size_t{32} << 20;
  const std::size_t maxQuirks =
      std::max<std::size_t>(64, kQuirkBudget / std::max<std::size_t>(1, bytes.size()));
  std::string work;
  std::vector<Quirk> quirks;
  std::optional<Error> first;
  for (std::size_t round = 0;; ++round) {
    std::optional<Quirk> quirk;
    auto doc = parseText(work.empty() ? bytes : std::string_view(work), quirk);
    if (!doc && !first) first = doc.error();
    if (!doc && quirk && round < maxQuirks) {
      if (work.empty()) work.assign(bytes);
      if (quirk->kind == Quirk::QuoteEscape) {
        work[quirk->at + 1] = 'e';
      } else if (quirk->kind == Quirk::ColonBeforeIndicator) {
        work[quirk->at] = 'x';
      } else {
        for (std::size_t t : quirk->tabs)
          work[t] = ' ';  // blanks before a comment: nothing reads them
      }
      quirks.push_back(std::move(*quirk));
      continue;
    }
    if (!doc || quirks.empty()) return doc;
    for (const Quirk& q : quirks) {
      if (q.kind != Quirk::TabBeforeComment || !q.refused) continue;
      doc->warnings.push_back(
          {lineAtByte(bytes, q.at),
           "it does not accept the tab before this comment (found character that cannot start "
           "any token)"});
    }
    for (Node& n : doc->arena) {
      if (n.kind != NodeKind::Scalar) continue;
      std::ptrdiff_t quotes = 0;
      for (const Quirk& q : quirks) {
        if (q.kind == Quirk::TabBeforeComment) continue;
        if (q.at < n.start.offset || q.at >= n.end.offset) continue;
        if (q.kind == Quirk::QuoteEscape && n.style == ScalarStyle::DoubleQuoted) {
          ++quotes;
        } else if (q.kind == Quirk::ColonBeforeIndicator && n.style == ScalarStyle::Plain &&
                   q.at + 1 == n.end.offset && !n.text.empty() && n.text.back() == 'x') {
          n.text.back() = ':';
        } else {
          return fail(*first);
        }
      }
      if (quotes == 0) continue;
      if (std::count(n.text.begin(), n.text.end(), '\x1b') != quotes) return fail(*first);
      std::replace(n.text.begin(), n.text.end(), '\x1b', '\'');
    }
    return doc;
  }
}

}  // namespace keyloom::yaml
