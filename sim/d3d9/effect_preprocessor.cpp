// The effect preprocessor over Boost.Wave (Debian's libboost-wave): Wave expands the source;
// its hooks resolve #include lines as the effect framework does when no include handler is
// given (relative to the including file) and read the files through the caller's reader, so
// that included files are found by their Windows names inside the game's folders only. The
// output keeps each token on a line of its own origin, at its own column where it can.
#include "sim/d3d9/effect_preprocessor.h"

// Macro definition errors go through the hooks as the others do, so that the warnings among
// them (a predefined macro defined again) stop nothing, as the compiler's do not.
#define BOOST_WAVE_THROW_NAME_CTX(ctx, cls, code, msg, act_pos, name) \
  boost::wave::util::throw_<cls>(ctx, cls::code, msg, act_pos, name)
#include <boost/wave.hpp>
#include <boost/wave/cpplexer/cpp_lex_iterator.hpp>
#include <boost/wave/cpplexer/cpp_lex_token.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace simd3d::fx {
namespace {

namespace wave = boost::wave;

// An #include that names no file (or more bytes than a source may have).
struct MissingInclude {
  std::string name;
};
// Output past kMaxPreprocessedBytes.
struct Overflow {};

// Files saved as UTF-8 may start with a byte order mark, which is no part of the source.
void DropByteOrderMark(std::string& text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

// The name a #define line defines: the first name after the directive on `line` (lines
// continued with a backslash are one line).
std::string DefinedName(std::string_view text, int line) {
  size_t at = 0;
  for (int n = 1; n < line; ++n) {
    at = text.find('\n', at);
    if (at == std::string_view::npos) return "";
    ++at;
  }
  const auto skipSpace = [&] {
    while (at < text.size()) {
      if (text[at] == ' ' || text[at] == '\t') ++at;
      else if (text.substr(at, 2) == "\\\n") at += 2;
      else if (text.substr(at, 3) == "\\\r\n") at += 3;
      else break;
    }
  };
  skipSpace();
  if (at >= text.size() || text[at] != '#') return "";
  ++at;
  skipSpace();
  if (text.substr(at, 6) != "define") return "";
  at += 6;
  skipSpace();
  const size_t start = at;
  while (at < text.size() && (std::isalnum(uint8_t(text[at])) || text[at] == '_')) ++at;
  return std::string(text.substr(start, at - start));
}

// What the hooks know of the files: the main file's name, the text of each included file, the
// file being read (the innermost open #include) and the line of the last macro called in it.
class Hooks : public wave::context_policies::default_preprocessing_hooks {
 public:
  Hooks(std::string mainFile, std::string mainText, const IncludeReader& readFile)
      : mainFile_(std::move(mainFile)), readFile_(readFile), reading_{mainFile_} {
    texts_.emplace(mainFile_, std::move(mainText));
  }

  // Wave names the main file by its own full form; every other name is one of ours.
  const std::string& FileName(const std::string& waveName) const {
    return included_.count(waveName) ? *included_.find(waveName) : mainFile_;
  }
  const std::string& Text(const std::string& file) const { return texts_.at(file); }
  const std::string& Reading() const { return reading_.back(); }
  int CallLine() const { return callLine_; }

  template <typename Context>
  bool locate_include_file(Context& context, std::string& path, bool, const char*, std::string& folder,
                           std::string& file) {
    const std::string& includer = FileName(context.get_current_filename());
    const size_t slash = includer.find_last_of("\\/");
    folder = slash == std::string::npos ? "" : includer.substr(0, slash + 1);
    std::string name = path;
    std::replace(name.begin(), name.end(), '/', '\\');
    file = name.find(':') != std::string::npos || name.starts_with('\\') ? name : folder + name;
    if (!texts_.count(file)) {
      std::optional<std::string> text = readFile_ ? readFile_(file) : std::nullopt;
      readBytes_ += text ? text->size() : 0;
      if (!text || readBytes_ > kMaxSourceBytes) throw MissingInclude{path};
      DropByteOrderMark(*text);
      texts_.emplace(file, std::move(*text));
    }
    included_.insert(file);
    located_ = file;
    return true;
  }
  template <typename Context>
  void opened_include_file(const Context&, const std::string&, const std::string&, bool) {
    reading_.push_back(located_);
    lineShift_.push_back(0);
    callLine_ = 0;
  }
  template <typename Context>
  void returning_from_include_file(const Context&) {
    if (reading_.size() > 1) {
      reading_.pop_back();
      lineShift_.pop_back();
    }
  }
  // Lines after a #line directive are numbered from its number; their place in the text is not.
  template <typename Context, typename Tokens>
  void found_line_directive(const Context&, const Tokens& arguments, unsigned line, const std::string&) {
    if (arguments.empty()) return;
    const int directiveLine = int(arguments.front().get_position().get_line()) + lineShift_.back();
    lineShift_.back() = directiveLine + 1 - int(line);
  }

  template <typename Context, typename Token, typename Tokens, typename Iterator>
  bool expanding_function_like_macro(const Context&, const Token&, const std::vector<Token>&, const Tokens&,
                                     const Token& call, const std::vector<Tokens>&, const Iterator&,
                                     const Iterator&) {
    NoteCall(call);
    return false;
  }
  template <typename Context, typename Token, typename Tokens>
  bool expanding_object_like_macro(const Context&, const Token&, const Tokens&, const Token& call) {
    NoteCall(call);
    return false;
  }

  // A macro defined again takes its new definition, as the compiler's does (with a warning):
  // the old one goes before Wave takes the new, which Wave would otherwise refuse.
  template <typename Context, typename Token>
  bool found_directive(const Context& context, const Token& directive) {
    if (wave::token_id(directive) != wave::T_PP_DEFINE) return false;
    const int line = int(directive.get_position().get_line()) + lineShift_.back();
    const std::string name = DefinedName(Text(Reading()), line);
    bool functionLike = false, predefined = false;
    typename Context::position_type where;
    std::vector<Token> parameters;
    typename Context::token_sequence_type definition;
    if (!name.empty() &&
        context.get_macro_definition(name, functionLike, predefined, where, parameters, definition) && !predefined)
      const_cast<Context&>(context).remove_macro_definition(name);  // the context is ours, never const
    return false;
  }

  // Warnings stop nothing, as the compiler's do not.
  template <typename Context, typename Exception>
  void throw_exception(const Context&, const Exception& e) {
    if (e.get_severity() >= wave::util::severity_error || !e.is_recoverable()) boost::throw_exception(e);
  }

  // #error stops the compile with its text.
  template <typename Context, typename Tokens>
  bool found_error_directive(const Context&, const Tokens& message) {
    errorText_.clear();
    for (const auto& token : message) errorText_ += token.get_value().c_str();
    errorText_.erase(0, errorText_.find_first_not_of(" \t"));
    return false;
  }
  const std::string& ErrorText() const { return errorText_; }

 private:
  std::string mainFile_;
  const IncludeReader& readFile_;
  std::set<std::string> included_;
  std::map<std::string, std::string> texts_;
  size_t readBytes_ = 0;
  std::vector<std::string> reading_;
  std::vector<int> lineShift_{0};  // for each file in reading_, its line in the text less Wave's line
  std::string located_, errorText_;
  int callLine_ = 0;
  size_t expansions_ = 0;

  // A macro called in the file being read (not one called inside another's definition). Macros
  // that expand into ever more macros are stopped before their expansion fills the memory.
  template <typename Token>
  void NoteCall(const Token& call) {
    if (++expansions_ > kMaxMacroExpansions) throw Overflow{};
    if (FileName(call.get_position().get_file().c_str()) == Reading())
      callLine_ = std::max(callLine_, int(call.get_position().get_line()));
  }
};

// Included files come from the texts the hooks read when they located them.
struct IncludedText {
  template <typename IterationContext>
  class inner {
   public:
    template <typename Position>
    static void init_iterators(IterationContext& iteration, const Position&, wave::language_support language) {
      using Iterator = typename IterationContext::iterator_type;
      const std::string& text = iteration.ctx.get_hooks().Text(iteration.filename.c_str());
      iteration.first = Iterator(text.begin(), text.end(), Position(iteration.filename), language);
      iteration.last = Iterator();
    }
  };
};

using Token = wave::cpplexer::lex_token<>;
using LexIterator = wave::cpplexer::lex_iterator<Token>;
using Context = wave::context<std::string::const_iterator, LexIterator, IncludedText, Hooks>;

// Lays the tokens out on lines of their origin.
class Output {
 public:
  explicit Output(const Hooks& hooks) : hooks_(hooks) {}

  // A token written where it stands in the file being read; one that a macro's expansion brings
  // from its definition goes on the line of the macro's call.
  void Add(const Token& token) {
    const wave::token_id id = wave::token_id(token);
    if (id == wave::T_EOF) return;
    if (IS_CATEGORY(id, wave::EOLTokenType) || IS_CATEGORY(id, wave::EOFTokenType)) {
      EndLine();
      return;
    }
    const bool space = IS_CATEGORY(id, wave::WhiteSpaceTokenType);
    if (space && lineEmpty_) return;
    const auto& position = token.get_position();
    const std::string& reading = hooks_.Reading();
    int line = hooks_.CallLine(), column = 0;
    if (hooks_.FileName(position.get_file().c_str()) == reading && int(position.get_line()) >= line)
      line = int(position.get_line()), column = int(position.get_column());
    const bool sameLine = !result_.lines.empty() && result_.lines.back().file == reading &&
                          line <= result_.lines.back().line;
    if (!space && !lineEmpty_ && !sameLine) EndLine();
    if (lineEmpty_) {
      if (sameLine) {
        line = result_.lines.back().line;
      }
      result_.lines.push_back({reading, line});
      lineEmpty_ = false;
      result_.text.append(std::min(size_t(std::max(column - 1, 0)), size_t(256)), ' ');
    }
    result_.text.append(space ? " " : token.get_value().c_str());
    if (result_.text.size() > kMaxPreprocessedBytes) throw Overflow{};
  }

  // The text ends where its last token does, so that its end has the place of the source's.
  Preprocessed Take() {
    if (result_.text.ends_with('\n')) result_.text.pop_back();
    return std::move(result_);
  }

 private:
  const Hooks& hooks_;
  Preprocessed result_;
  bool lineEmpty_ = true;

  void EndLine() {
    if (lineEmpty_) return;
    result_.text += '\n';
    lineEmpty_ = true;
  }
};

}  // namespace

Preprocessed::Origin Preprocessed::OriginOf(int line) const {
  if (line >= 1 && size_t(line) <= lines.size()) return lines[size_t(line) - 1];
  return lines.empty() ? Origin{} : Origin{lines.back().file, lines.back().line + 1};
}

std::variant<Preprocessed, SourceError> Preprocess(std::string_view source, const std::string& file,
                                                   const IncludeReader& readFile) {
  // Wave reads the text through iterators that live only inside the call; the last line gets
  // its line end, so that the end of the text is where the source's last token ends.
  std::string text(source);
  DropByteOrderMark(text);
  if (!text.empty() && text.back() != '\n') text += '\n';
  Hooks hooks(file, text, readFile);
  Context context(text.begin(), text.end(), file.empty() ? "<Unknown>" : file.c_str(), hooks);
  context.set_language(wave::language_support(
      // C99 rules: no __cplusplus for shared C++/shader headers to take, no C++ operator words.
      wave::support_c99 | wave::support_option_emit_pragma_directives |
      wave::support_option_insert_whitespace | wave::support_option_include_guard_detection |
      wave::support_option_prefer_pp_numbers));
  context.set_max_include_nesting_depth(kMaxNesting);
  Output output(context.get_hooks());
  auto errorAt = [&](const std::string& waveFile, int line, int column, std::string code, std::string message) {
    const std::string& name = context.get_hooks().FileName(waveFile);
    return SourceError{name == file ? "" : name, line, column, std::move(code), std::move(message)};
  };
  try {
    for (auto at = context.begin(), end = context.end(); at != end; ++at) output.Add(*at);
  } catch (const Overflow&) {
    return SourceError{"", 1, 1, "X1507", "preprocessed source too large"};
  } catch (const MissingInclude& missing) {
    const auto& position = context.get_main_pos();
    return errorAt(position.get_file().c_str(), int(position.get_line()), int(position.get_column()), "X1507",
                   "failed to open source file: '" + missing.name + "'");
  } catch (const wave::cpplexer::cpplexer_exception& e) {
    // A character that starts no token: shown as the reader shows an unexpected token.
    const std::string& name = context.get_hooks().FileName(e.file_name());
    const std::string_view text = name == file ? std::string_view(source) : context.get_hooks().Text(name);
    size_t at = 0;
    for (size_t line = 1; line < e.line_no() && at != std::string_view::npos; ++line) at = text.find('\n', at) + 1;
    at = at == std::string_view::npos ? text.size() : std::min(text.size(), at + std::max<size_t>(e.column_no(), 1) - 1);
    return errorAt(e.file_name(), int(e.line_no()), std::max(1, int(e.column_no())), "X3000",
                   "syntax error: unexpected token '" + Shown(text.substr(at, 1)) + "'");
  } catch (const wave::cpp_exception& e) {
    const bool errorLine = e.get_errorcode() == wave::preprocess_exception::error_directive;
    std::string message = errorLine ? "#error " + context.get_hooks().ErrorText() : e.description();
    if (message.starts_with("error: ")) message.erase(0, 7);
    while (!message.empty() && std::isspace(uint8_t(message.back()))) message.pop_back();
    return errorAt(e.file_name(), int(e.line_no()), std::max(1, int(e.column_no())), errorLine ? "X1503" : "X1000",
                   message);
  } catch (const std::exception& e) {
    return SourceError{"", 1, 1, "X1000", e.what()};
  }
  return output.Take();
}

}  // namespace simd3d::fx
