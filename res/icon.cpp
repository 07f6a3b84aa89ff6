// The application icon, our own artwork: a ruled card with a pencil. The pixel
// images (32 x 32 and 16 x 16, at most 16 colours) are XPM rows; the SVG is the
// same drawing for the desktop (res/drilva.svg holds the same text).
#include "res/resources.h"

namespace res {
namespace {

// The first string gives width, height, number of colours and characters per pixel. Here that
// means 13 colour strings and then 32 pixel rows, 46 strings in all, with no end marker, so a
// reader relies on these numbers. Adding a colour or a row means changing the first string too.
// The dot is the transparent pixel.
const char* const kIcon32[] = {
    "32 32 13 1",
    ". c None",
    "b c #6A9BE6",
    "g c #B8BCC8",
    "h c #FBE38E",
    "k c #33334D",
    "l c #3A3A3A",
    "o c #D9962B",
    "p c #F29AB0",
    "r c #E05A5A",
    "s c #A9AEB8",
    "t c #F2D3A2",
    "w c #FFFFFF",
    "y c #F7C948",
    "................................",
    "................................",
    "................................",
    "................................",
    "...kkkkkkkkkkkkkkkkkkkkk........",
    "...kwwwwwwwwwwwwwwwwwwwkg.......",
    "...kwwwwwwwwwwwwwwwwwwwkg.......",
    "...kwwwwwwwwwwwwwwwwwwwkg.......",
    "...kwwwwwwwwwwwwwwwwwwwkg.......",
    "...krrrrrrrrrrrrrrrrrrrkg.......",
    "...kwwwwwwwwwwwwwwwwwwwkg.k.....",
    "...kwwwwwwwwwwwwwwwwwwwkgkpk....",
    "...kwwwwwwwwwwwwwwwwwwwkkpppk...",
    "...kwbbbbbbbbbbbbbbbbbwkpppppk..",
    "...kwwwwwwwwwwwwwwwwwwksspppppk.",
    "...kwwwwwwwwwwwwwwwwwkhhsspppk..",
    "...kwwwwwwwwwwwwwwwwkhhyysspk...",
    "...kwbbbbbbbbbbbbbbkhhyyyosk....",
    "...kwwwwwwwwwwwwwwkhhyyyook.....",
    "...kwwwwwwwwwwwwwkhhyyyook......",
    "...kwwwwwwwwwwwwkhhyyyook.......",
    "...kwbbbbbbbbbbkhhyyyookg.......",
    "...kwwwwwwwwwwkhhyyyookkg.......",
    "...kwwwwwwwwwkttyyyookwkg.......",
    "...kwwwwwwwwwktttyookwwkg.......",
    "...kwwwwwwwwwkttttokwwwkg.......",
    "...kkkkkkkkkklttttkkkkkkg.......",
    "....ggggggggkllkkkggggggg.......",
    "...........klkk.................",
    "............k...................",
    "................................",
    "................................",
};

// Drawn separately, not scaled down from the large image: it has two blue lines instead of three
// and does without the dark colour "l" of the pencil tip, hence 12 colours. With the 16 pixel rows
// and the first string that makes 29 strings.
const char* const kIcon16[] = {
    "16 16 12 1",
    ". c None",
    "b c #6A9BE6",
    "g c #B8BCC8",
    "h c #FBE38E",
    "k c #33334D",
    "o c #D9962B",
    "p c #F29AB0",
    "r c #E05A5A",
    "s c #A9AEB8",
    "t c #F2D3A2",
    "w c #FFFFFF",
    "y c #F7C948",
    "................",
    "................",
    ".kkkkkkkkkkk....",
    ".kwwwwwwwwwkg...",
    ".krrrrrrrrrkg...",
    ".kwwwwwwwwwkkk..",
    ".kwwwwwwwwwkppk.",
    ".kwbbbbbbbkhsppk",
    ".kwwwwwwwkhyysk.",
    ".kwwwwwwkhyyok..",
    ".kwbbbbkhyyok...",
    ".kwwwwktyyokg...",
    ".kwwwwkttokkg...",
    ".kkkkkktkkkkg...",
    "..gggggkggggg...",
    "................",
};

// Later shapes cover earlier ones, so the order is part of the drawing: shadow, card, ruled lines,
// the parts of the pencil, and last its unfilled outline. The shadow reaches to 25 and 28 while
// the card's border ends at 24 and 27, which leaves a strip one unit wide at the right and below.
// The card sits on half units because a stroke is centred on its edge: at x = 3.5 a width of 1
// covers exactly 3 to 4, the column of the "k" border in the 32-pixel rows. The ruled lines at y =
// 9, 13, 17 and 21 likewise match those pixel rows, counted from 0.
const char kIconSvg[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n"
    "  <title>Drilva</title>\n"
    "  <rect x=\"4\" y=\"5\" width=\"21\" height=\"23\" fill=\"#B8BCC8\" stroke=\"none\"/>\n"
    "  <rect x=\"3.5\" y=\"4.5\" width=\"20\" height=\"22\" fill=\"#FFFFFF\" stroke=\"#33334D\" stroke-width=\"1\"/>\n"
    "  <rect x=\"4\" y=\"9\" width=\"19\" height=\"1\" fill=\"#E05A5A\" stroke=\"none\"/>\n"
    "  <rect x=\"5\" y=\"13\" width=\"17\" height=\"1\" fill=\"#6A9BE6\" stroke=\"none\"/>\n"
    "  <rect x=\"5\" y=\"17\" width=\"17\" height=\"1\" fill=\"#6A9BE6\" stroke=\"none\"/>\n"
    "  <rect x=\"5\" y=\"21\" width=\"17\" height=\"1\" fill=\"#6A9BE6\" stroke=\"none\"/>\n"
    "  <polygon points=\"12.50,28.50 14.90,22.42 18.58,26.10\" fill=\"#F2D3A2\" stroke=\"none\"/>\n"
    "  <polygon points=\"12.50,28.50 13.38,26.27 14.73,27.62\" fill=\"#3A3A3A\" stroke=\"none\"/>\n"
    "  <polygon points=\"14.90,22.42 22.68,14.64 26.36,18.32 18.58,26.10\" fill=\"#F7C948\" stroke=\"none\"/>\n"
    "  <polygon points=\"14.90,22.42 22.68,14.64 23.69,15.65 15.92,23.43\" fill=\"#FBE38E\" stroke=\"none\"/>\n"
    "  <polygon points=\"17.39,24.90 25.16,17.12 26.36,18.32 18.58,26.10\" fill=\"#D9962B\" stroke=\"none\"/>\n"
    "  <polygon points=\"22.68,14.64 24.10,13.23 27.77,16.90 26.36,18.32\" fill=\"#A9AEB8\" stroke=\"none\"/>\n"
    "  <polygon points=\"24.10,13.23 26.22,11.11 29.89,14.78 27.77,16.90\" fill=\"#F29AB0\" stroke=\"none\"/>\n"
    "  <polygon points=\"12.50,28.50 14.90,22.42 26.22,11.11 29.89,14.78 18.58,26.10\" fill=\"none\" stroke=\"#33334D\" stroke-width=\"1\" stroke-linejoin=\"round\"/>\n"
    "</svg>\n";

}  // namespace

// Chooses between the two images and never scales: 16 gives the small one, while 17 and 48 both
// give the 32 x 32 one. A caller that needs the real dimensions has to read them from the first
// string. The rows are static data and are not to be freed.
const char* const* AppIconXpm(int size) { return size <= 16 ? kIcon16 : kIcon32; }

// Static, zero-terminated text, so the pointer stays valid for the whole run.
const char* AppIconSvg() { return kIconSvg; }

}  // namespace res
