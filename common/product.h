// Names and numbers of the product that the program shows.
#pragma once

// The application's title: the title of the program's message boxes.
inline constexpr char ApplicationTitle[] = "Quindral";

// The support line named in the notice shown when the graphics set-up fails.
inline constexpr char SupportTelephone[] = "+90 212 555 01 23";

// The preview panel's title phrase, in two lines.
inline constexpr char TitlePhraseFirstHalf[] = "Quindral 360";
inline constexpr char TitlePhraseSecondHalf[] = "Panorama";

// The publisher's web address, shown on the preview panel.
inline constexpr char PublisherWebAddress[] = "www.quindral.example";
