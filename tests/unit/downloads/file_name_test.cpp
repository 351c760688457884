/*
 * Checks how a suggested name becomes one that fits inside the download folder, and how a number
 * is added when the name is taken. Both functions keep the result within kMaxNameBytes and give up
 * part of the stem before the extension.
 */
#include "downloads/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quellon::downloads {
namespace {

// Separators become underscores and leading dots are then dropped, so "../../.bashrc" turns into
// ".._.._.bashrc" and ends as "_.._.bashrc". Control characters, text direction marks and invalid
// bytes vanish, and a name with nothing left becomes kFallbackName.
TEST(SafeFileName, KeepsOrdinaryNamesAndCleansHostileOnes) {
  struct Case {
    std::string suggested, expected;
  } cases[] = {
      {"report.xlsx", "report.xlsx"},
      {"گزارش فروش.xlsx", "گزارش فروش.xlsx"},
      {"../../.bashrc", "_.._.bashrc"},
      {"a/b", "a_b"},
      {"a\\b.txt", "a_b.txt"},
      {".hidden", "hidden"},
      {"...", std::string(kFallbackName)},
      {"", std::string(kFallbackName)},
      {"  \t ", std::string(kFallbackName)},
      {"line\nbreak\x7f.txt", "linebreak.txt"},
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"\u2066a\u2069\u200F.pdf", "a.pdf"},
      {"c1\u0085.txt", "c1.txt"},
      {"bad\xff\xfe.txt", "bad.txt"},
      {"  name.txt  ", "name.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.suggested), c.expected) << c.suggested;
}

TEST(SafeFileName, CutsLongNamesOnACharacterBoundaryKeepingTheExtension) {
  const std::string ascii = safe_file_name(std::string(300, 'a') + ".xlsx");
  EXPECT_EQ(ascii.size(), kMaxNameBytes);
  EXPECT_TRUE(ascii.ends_with(".xlsx"));

  // Two-byte letters: an odd room would split one.
  std::string persian;
  for (int i = 0; i < 200; ++i) persian += "ب";
  const std::string cut = safe_file_name(persian + ".pdf");
  EXPECT_LE(cut.size(), kMaxNameBytes);
  EXPECT_TRUE(cut.ends_with(".pdf"));
  // A letter cut in half would leave an invalid byte, which a second pass would drop, changing the
  // name.
  EXPECT_EQ(safe_file_name(cut), cut);  // still valid UTF-8, nothing dropped again
}

TEST(NumberedFileName, NumbersBeforeTheExtensionWithinTheLimit) {
  EXPECT_EQ(numbered_file_name("report.xlsx", 0), "report.xlsx");
  EXPECT_EQ(numbered_file_name("report.xlsx", 1), "report (1).xlsx");
  EXPECT_EQ(numbered_file_name("archive.tar.gz", 2), "archive.tar (2).gz");
  EXPECT_EQ(numbered_file_name("README", 3), "README (3)");
  // The input has 255 bytes and " (12)" adds five, so the stem has to shrink while the number and
  // extension stay whole.
  const std::string longest = numbered_file_name(std::string(251, 'a') + ".txt", 12);
  EXPECT_EQ(longest.size(), kMaxNameBytes);
  EXPECT_TRUE(longest.ends_with(" (12).txt"));
}

}  // namespace
}  // namespace quellon::downloads
