// CreateEspBook's file work: the template resource, the file's name in the Data folder and the file.
#pragma once
#include <string_view>

#include "scripting/files/esp_book.h"

namespace varnik {

// Writes the book plugin named after `plugin` into the Data folder, or under the fallback name
// "VarnikCreatedBook" + tag + ".esp" when that file exists. Every failure is silent.
void WriteEspBook(std::string_view plugin, const BookTexts& texts);

}  // namespace varnik
