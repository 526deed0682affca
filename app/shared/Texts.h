// The program's own texts (UTF-8), shared by both front ends' main window,
// about box and open-file dialog.
#pragma once

#include <string>

namespace pbx::app {

inline constexpr char kToolTitle[] = "PBX Unpacker";
inline constexpr char kVersionSuffix[] = " Ver0.10";
// Four spaces, an ideographic space (U+3000), one space.
inline constexpr char kCaptionBlanks[] = "    \u3000 ";
// The credit, in the caption and the about box: the program's authors.
inline constexpr char kCredit[] = "(C) 2002 PBX Unpacker authors";
inline constexpr char kVersionLabel[] = "Version 0.10";
// The about box's two contact lines. The program has no web page or mail
// address of its own: they name its licence and where to read more.
inline constexpr char kWebAddress[] = "MIT License";
inline constexpr char kEmail[] = "(see README.md)";

// The main window caption: title, version, the blanks, the credit.
inline std::string MainCaption() {
  return std::string(kToolTitle) + kVersionSuffix + kCaptionBlanks + kCredit;
}

// Controls' texts. The start button's captions belong to the run
// (archive/extraction_run.h).
inline constexpr char kAboutButtonText[] = "これ何?";
inline constexpr char kOutDirLabelText[] = "出力ディレクトリ";
inline constexpr char kAboutCaption[] = "ﾊﾞｰｼﾞｮﾝ情報";
inline constexpr char kOkButtonText[] = "OK";

// The open-file dialog: file-type choices as "text|pattern" pairs, and the
// extension added to a name typed without one.
inline constexpr char kOpenFilter[] = "PBX files (*.pbx)|*.pbx|*.*|*.*";
inline constexpr char kDefaultExt[] = "VCT";

// The design face, then the proportional Japanese Gothic that stands in for
// it on machines without it.
inline constexpr char kDesignFace[] = "ＭＳ Ｐゴシック";
inline constexpr char kFallbackFace[] = "IPAPGothic";

}  // namespace pbx::app
