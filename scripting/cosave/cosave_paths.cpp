/*
 * Finds and rewrites the extension of a save path and maps saves and backups to their co-save and
 * back. An extension is the text from the last dot, but only when that dot lies after the last
 * slash, so "C:\a.b\save" has none.
 */
#include "scripting/cosave/cosave_paths.h"

#include "scripting/core/startup.h"

namespace varnik {
namespace {

// Where the extension's dot is, or npos.
size_t ExtensionDot(std::string_view path) {
  // The last dot anywhere in the path, which may still be inside a directory name.
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("\\/");
  // A dot before the last separator belongs to a directory: for "C:\a.b\save" the dot is at 3 and
  // the slash at 6, so npos.
  return dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ? std::string_view::npos
                                                                                          : dot;
}

}  // namespace

std::string LowerExtension(std::string_view path) {
  const size_t dot = ExtensionDot(path);
  return dot == std::string_view::npos ? std::string() : LowerAscii(std::string(path.substr(dot)));
}

std::string WithExtension(std::string_view path, std::string_view extension) {
  // substr with npos keeps the whole path, so an extensionless path only gains `extension`.
  return std::string(path.substr(0, ExtensionDot(path))) + std::string(extension);
}

std::string CoSavePathOf(std::string_view path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".ess") return WithExtension(path, kCoSaveExtension);
  // A backup keeps its ".bak" and gains the co-save extension, so "S.bak" maps to "S.bak.varnik"
  // and cannot share "S.varnik" with "S.ess".
  if (extension == ".bak") return std::string(path) + kCoSaveExtension;
  return {};
}

std::vector<std::string> OwnersOfCoSave(std::string_view coSave) {
  if (LowerExtension(coSave) != kCoSaveExtension) return {};
  // The base keeps the caller's case; only the extension test is lower-cased.
  const std::string_view base = coSave.substr(0, coSave.size() - std::string_view(kCoSaveExtension).size());
  std::vector<std::string> owners{std::string(base) + ".ess"};
  // For "S.bak.varnik" the base is "S.bak", so the owners are "S.bak.ess" and "S.bak".
  if (LowerExtension(base) == ".bak") owners.emplace_back(base);
  return owners;
}

}  // namespace varnik
