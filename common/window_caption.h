// The caption of all three windows of the program, and the title that the
// single-instance guard searches for.
#pragma once

inline constexpr char WindowCaption[] = "Quindral Ekran Koruyucusu";
