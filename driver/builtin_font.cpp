// The built-in font as a picture. Each band below shows eight glyphs side
// by side, named in the comment over it: nine lines, one per dot row from
// byte 0 (top) to byte 8 (bottom), each glyph seven columns wide ('X' a dot,
// '.' none, bit 6 first) and one blank column between glyphs. The pictures
// are turned into bytes at compile time; a malformed picture does not build.
//
// Coverage: 0-23 the Greek small letters alpha to omega; 24 capital omega,
// 25 radical, 26-28 arrows right, left, up, 29 division sign, 30 capital
// sigma, 31 approximately equal; 32 space; 33-126 printable ASCII; 127 a
// solid block; 128-255 blank.
//
// Capitals and digits fill all nine rows; small letters stand on rows 3..8
// with ascenders from row 0. A glyph with the descender flag (kDescenders)
// is drawn three rows lower, so its picture has the body on rows 0..5 and
// the part below the base line on rows 6..8.
#include "driver/builtin_font.h"

#include <string_view>

namespace {

struct Band {
  int first;                // code of the leftmost glyph
  std::string_view picture;  // nine row lines, each indented by four
};

constexpr Band kBands[] = {
//  alpha   beta    gamma   delta   epsilon zeta    eta     theta
    {0, R"(
    ....... .XXX... X....X. ..XXXX. ....... XXXXX.. X.XXX.. ..XX...
    ....... X...X.. .X..X.. .X..... ....... ...X... XX...X. .X..X..
    ....... XXXX... .X..X.. ..X.... ....... ..X.... X....X. X....X.
    .XXX..X X...X.. ..XX... ..XXX.. .XXXX.. .X..... X....X. X....X.
    X...XX. X...X.. ..XX... .X...X. X....X. X...... X....X. XXXXXX.
    X....X. XXXX... ..XX... X....X. .XXX... X...... X....X. X....X.
    X....X. X...... .X..X.. X....X. X...... X...... .....X. X....X.
    X...XX. X...... .X..X.. X....X. X....X. .XXXX.. .....X. .X..X..
    .XXX..X X...... ..XX... .XXXX.. .XXXX.. .....X. .....X. ..XX...
)"},
//  iota    kappa   lambda  mu      nu      xi      omicron pi
    {8, R"(
    ....... ....... XX..... X....X. ....... XXXXXX. ....... .......
    ....... ....... ..X.... X....X. ....... .X..... ....... .......
    ....... ....... ..X.... X....X. ....... X...... ....... .......
    .XX.... X...X.. ...X... X....X. X....X. .XXXX.. .XXXX.. XXXXXXX
    ..X.... X..X... ...X... XX..XX. X....X. .X..... X....X. .X...X.
    ..X.... XXX.... ..X.X.. X.XX.X. .X...X. X...... X....X. .X...X.
    ..X.... X..X... .X...X. X...... .X..X.. X...... X....X. .X...X.
    ..X..X. X...X.. .X...X. X...... ..X.X.. .XXXX.. X....X. .X...X.
    ...XX.. X....X. X.....X X...... ...X... .....X. .XXXX.. .X...X.
)"},
//  rho     sigma   tau     upsilon phi     chi     psi     omega
    {16, R"(
    ..XXX.. ....... ....... ....... ...X... ....... X..X..X .......
    .X...X. ....... ....... ....... ...X... ....... X..X..X .......
    X....X. ....... ....... ....... .XXXXX. ....... X..X..X .......
    X....X. .XXXXXX XXXXXX. X....X. X..X..X XX....X X..X..X .X...X.
    XX...X. X...X.. ..X.... .X...X. X..X..X ..X..X. .X.X.X. X.....X
    X.XXX.. X....X. ..X.... .X...X. X..X..X ...XX.. ..XXX.. X..X..X
    X...... X....X. ..X.... .X...X. .XXXXX. ...XX.. ...X... X..X..X
    X...... X....X. ..X..X. .X..X.. ...X... ..X..X. ...X... X..X..X
    X...... .XXXX.. ...XX.. ..XX... ...X... X....XX ...X... .XX.XX.
)"},
//  OMEGA   root    right   left    up      divide  SIGMA   approx
    {24, R"(
    ..XXX.. ...XXXX ....... ....... ...X... ....... XXXXXXX .......
    .X...X. ...X... ....... ....... ..XXX.. ....... X...... .......
    X.....X ...X... ....X.. ..X.... .X.X.X. ...X... .X..... .XX....
    X.....X ...X... .....X. .X..... X..X..X ....... ..X.... X..X..X
    X.....X ...X... XXXXXXX XXXXXXX ...X... XXXXXXX ...X... ....XX.
    .X...X. X..X... .....X. .X..... ...X... ....... ..X.... .XX....
    ..X.X.. .X.X... ....X.. ..X.... ...X... ...X... .X..... X..X..X
    ..X.X.. ..XX... ....... ....... ...X... ....... X...... ....XX.
    XXX.XXX ...X... ....... ....... ...X... ....... XXXXXXX .......
)"},
//  space   !       "       #       $       %       &       '
    {32, R"(
    ....... ...X... ..X.X.. ....... ...X... XX..... ..XX... ...X...
    ....... ...X... ..X.X.. ..X.X.. .XXXXX. XX....X .X..X.. ...X...
    ....... ...X... ..X.X.. ..X.X.. X..X..X .....X. .X..X.. ..X....
    ....... ...X... ....... XXXXXXX X..X... ....X.. ..XX... .......
    ....... ...X... ....... ..X.X.. .XXXXX. ...X... .XX.... .......
    ....... ...X... ....... XXXXXXX ...X..X ..X.... X..X..X .......
    ....... ....... ....... ..X.X.. X..X..X .X..... X...XX. .......
    ....... ....... ....... ..X.X.. .XXXXX. X....XX X...XX. .......
    ....... ...X... ....... ....... ...X... .....XX .XXX..X .......
)"},
//  (       )       *       +       ,       -       .       /
    {40, R"(
    ....X.. ..X.... ....... ....... ....... ....... ....... ......X
    ...X... ...X... ...X... ....... ....... ....... ....... ......X
    ..X.... ....X.. X..X..X ...X... ....... ....... ....... .....X.
    ..X.... ....X.. .X.X.X. ...X... ....... ....... ....... ....X..
    ..X.... ....X.. ..XXX.. XXXXXXX ....... .XXXXX. ....... ...X...
    ..X.... ....X.. .X.X.X. ...X... ..X.... ....... ....... ..X....
    ..X.... ....X.. X..X..X ...X... ..X.... ....... ....... .X.....
    ...X... ...X... ...X... ....... .X..... ....... ....... X......
    ....X.. ..X.... ....... ....... ....... ....... ..X.... X......
)"},
//  0       1       2       3       4       5       6       7
    {48, R"(
    .XXXXX. ...X... .XXXXX. .XXXXX. ....XX. XXXXXXX ..XXXX. XXXXXXX
    X.....X ..XX... X.....X X.....X ...X.X. X...... .X..... ......X
    X....XX .X.X... ......X ......X ..X..X. X...... X...... .....X.
    X...X.X ...X... ......X ......X .X...X. XXXXXX. X...... ....X..
    X..X..X ...X... .....X. ..XXXX. X....X. ......X XXXXXX. ...X...
    X.X...X ...X... ...XX.. ......X XXXXXXX ......X X.....X ..X....
    XX....X ...X... .XX.... ......X .....X. ......X X.....X ..X....
    X.....X ...X... X...... X.....X .....X. X.....X X.....X ..X....
    .XXXXX. .XXXXX. XXXXXXX .XXXXX. .....X. .XXXXX. .XXXXX. ..X....
)"},
//  8       9       :       ;       <       =       >       ?
    {56, R"(
    .XXXXX. .XXXXX. ....... ....... .....X. ....... .X..... .XXXXX.
    X.....X X.....X ....... ..X.... ....X.. ....... ..X.... X.....X
    X.....X X.....X ....... ....... ...X... ....... ...X... ......X
    X.....X X.....X ....... ....... ..X.... XXXXXXX ....X.. .....X.
    .XXXXX. .XXXXXX ..X.... ....... .X..... ....... .....X. ....X..
    X.....X ......X ....... ..X.... ..X.... XXXXXXX ....X.. ...X...
    X.....X ......X ....... ..X.... ...X... ....... ...X... ...X...
    X.....X .....X. ....... .X..... ....X.. ....... ..X.... .......
    .XXXXX. .XXXX.. ..X.... ....... .....X. ....... .X..... ...X...
)"},
//  @       A       B       C       D       E       F       G
    {64, R"(
    .XXXXX. ..XXX.. XXXXXX. .XXXXX. XXXXX.. XXXXXXX XXXXXXX .XXXXX.
    X.....X .X...X. X.....X X.....X X....X. X...... X...... X.....X
    X..XX.X X.....X X.....X X...... X.....X X...... X...... X......
    X.X.X.X X.....X X.....X X...... X.....X X...... X...... X......
    X.X.X.X XXXXXXX XXXXXX. X...... X.....X XXXXX.. XXXXX.. X..XXXX
    X..XXX. X.....X X.....X X...... X.....X X...... X...... X.....X
    X...... X.....X X.....X X...... X.....X X...... X...... X.....X
    X.....X X.....X X.....X X.....X X....X. X...... X...... X.....X
    .XXXXX. X.....X XXXXXX. .XXXXX. XXXXX.. XXXXXXX X...... .XXXXX.
)"},
//  H       I       J       K       L       M       N       O
    {72, R"(
    X.....X .XXXXX. ..XXXXX X.....X X...... X.....X X.....X .XXXXX.
    X.....X ...X... .....X. X....X. X...... XX...XX X.....X X.....X
    X.....X ...X... .....X. X...X.. X...... X.X.X.X XX....X X.....X
    X.....X ...X... .....X. X..X... X...... X..X..X X.X...X X.....X
    XXXXXXX ...X... .....X. XXX.... X...... X.....X X..X..X X.....X
    X.....X ...X... .....X. X..X... X...... X.....X X...X.X X.....X
    X.....X ...X... .....X. X...X.. X...... X.....X X....XX X.....X
    X.....X ...X... X....X. X....X. X...... X.....X X.....X X.....X
    X.....X .XXXXX. .XXXX.. X.....X XXXXXXX X.....X X.....X .XXXXX.
)"},
//  P       Q       R       S       T       U       V       W
    {80, R"(
    XXXXXX. .XXXXX. XXXXXX. .XXXXX. XXXXXXX X.....X X.....X X.....X
    X.....X X.....X X.....X X.....X ...X... X.....X X.....X X.....X
    X.....X X.....X X.....X X...... ...X... X.....X X.....X X.....X
    X.....X X.....X X.....X X...... ...X... X.....X X.....X X.....X
    XXXXXX. X.....X XXXXXX. .XXXXX. ...X... X.....X .X...X. X.....X
    X...... X.....X X..X... ......X ...X... X.....X .X...X. X..X..X
    X...... X...X.X X...X.. ......X ...X... X.....X ..X.X.. X.X.X.X
    X...... X....X. X....X. X.....X ...X... X.....X ..X.X.. XX...XX
    X...... .XXXX.X X.....X .XXXXX. ...X... .XXXXX. ...X... X.....X
)"},
//  X       Y       Z       [       \       ]       ^       _
    {88, R"(
    X.....X X.....X XXXXXXX ..XXX.. X...... ..XXX.. ...X... .......
    X.....X X.....X ......X ..X.... X...... ....X.. ..X.X.. .......
    .X...X. .X...X. .....X. ..X.... .X..... ....X.. .X...X. .......
    ..X.X.. ..X.X.. ....X.. ..X.... ..X.... ....X.. X.....X .......
    ...X... ...X... ...X... ..X.... ...X... ....X.. ....... .......
    ..X.X.. ...X... ..X.... ..X.... ....X.. ....X.. ....... .......
    .X...X. ...X... .X..... ..X.... .....X. ....X.. ....... .......
    X.....X ...X... X...... ..X.... ......X ....X.. ....... .......
    X.....X ...X... XXXXXXX ..XXX.. ......X ..XXX.. ....... XXXXXXX
)"},
//  `       a       b       c       d       e       f       g
    {96, R"(
    ..X.... ....... X...... ....... .....X. ....... ..XXX.. .XXX.X.
    ...X... ....... X...... ....... .....X. ....... .X...X. X...XX.
    ....X.. ....... X...... ....... .....X. ....... .X..... X....X.
    ....... .XXXX.. X.XXX.. .XXXX.. .XXX.X. .XXXX.. XXXX... X....X.
    ....... .....X. XX...X. X....X. X...XX. X....X. .X..... X...XX.
    ....... .XXXXX. X....X. X...... X....X. XXXXXX. .X..... .XXX.X.
    ....... X....X. X....X. X...... X....X. X...... .X..... .....X.
    ....... X...XX. XX...X. X....X. X...XX. X....X. .X..... X....X.
    ....... .XXX.X. X.XXX.. .XXXX.. .XXX.X. .XXXX.. .X..... .XXXX..
)"},
//  h       i       j       k       l       m       n       o
    {104, R"(
    X...... ....... ....X.. X...... .XX.... ....... ....... .......
    X...... ..X.... ....... X...... ..X.... ....... ....... .......
    X...... ....... ...XX.. X...... ..X.... ....... ....... .......
    X.XXX.. .XX.... ....X.. X...X.. ..X.... XXX.XX. X.XXX.. .XXXX..
    XX...X. ..X.... ....X.. X..X... ..X.... X..X..X XX...X. X....X.
    X....X. ..X.... ....X.. XXX.... ..X.... X..X..X X....X. X....X.
    X....X. ..X.... ....X.. X..X... ..X.... X..X..X X....X. X....X.
    X....X. ..X.... X...X.. X...X.. ..X.... X..X..X X....X. X....X.
    X....X. .XXX... .XXX... X....X. .XXX... X..X..X X....X. .XXXX..
)"},
//  p       q       r       s       t       u       v       w
    {112, R"(
    X.XXX.. .XXX.X. ....... ....... ....... ....... ....... .......
    XX...X. X...XX. ....... ....... .X..... ....... ....... .......
    X....X. X....X. ....... ....... .X..... ....... ....... .......
    X....X. X....X. X.XXX.. .XXXX.. XXXX... X....X. X....X. X.....X
    XX...X. X...XX. XX...X. X....X. .X..... X....X. X....X. X.....X
    X.XXX.. .XXX.X. X...... .XX.... .X..... X....X. X....X. X..X..X
    X...... .....X. X...... ...XX.. .X..... X....X. .X..X.. X..X..X
    X...... .....X. X...... X....X. .X...X. X...XX. .X..X.. X..X..X
    X...... .....X. X...... .XXXX.. ..XXX.. .XXX.X. ..XX... .XX.XX.
)"},
//  x       y       z       {       |       }       ~       block
    {120, R"(
    ....... X....X. ....... ....XX. ...X... .XX.... ....... XXXXXXX
    ....... X....X. ....... ...X... ...X... ...X... ....... XXXXXXX
    ....... X....X. ....... ...X... ...X... ...X... ....... XXXXXXX
    X....X. X....X. XXXXXX. ...X... ...X... ...X... .XX.... XXXXXXX
    .X..X.. X...XX. ....X.. .XX.... ...X... ....XX. X..X..X XXXXXXX
    ..XX... .XXX.X. ...X... ...X... ...X... ...X... ....XX. XXXXXXX
    ..XX... .....X. ..X.... ...X... ...X... ...X... ....... XXXXXXX
    .X..X.. X....X. .X..... ...X... ...X... ...X... ....... XXXXXXX
    X....X. .XXXX.. XXXXXX. ....XX. ...X... .XX.... ....... XXXXXXX
)"},
};

// Glyphs drawn with their rows 6..8 below the base line.
constexpr uint8_t kDescenders[] = {
    1, 2, 6, 11, 16, 22,  // beta, gamma, eta, mu, rho, psi
    ',', ';', 'g', 'j', 'p', 'q', 'y',
};

constexpr int kIndent = 4;
constexpr int kGlyphWidth = 7;

// Bytes of every band's glyphs; throws (and so fails to build) on a
// picture that is not nine well-formed rows.
constexpr std::array<uint8_t, kGlyphCount * kGlyphBytes> BuildFont() {
  std::array<uint8_t, kGlyphCount * kGlyphBytes> font{};
  for (const Band& band : kBands) {
    std::string_view rest = band.picture;
    if (rest.empty() || rest.front() != '\n') throw "picture must start on a new line";
    rest.remove_prefix(1);
    std::size_t glyphs = 0;
    for (int row = 0; row < kGlyphBytes; ++row) {
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) throw "picture needs nine rows";
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end + 1);
      if (line.substr(0, kIndent) != "    ") throw "row must be indented by four";
      line.remove_prefix(kIndent);
      const std::size_t n = (line.size() + 1) / (kGlyphWidth + 1);
      if (line.size() + 1 != n * (kGlyphWidth + 1)) throw "row width";
      if (row == 0) glyphs = n;
      if (n != glyphs) throw "rows of unequal width";
      for (std::size_t g = 0; g < n; ++g) {
        const std::size_t at = g * (kGlyphWidth + 1);
        if (g > 0 && line[at - 1] != ' ') throw "glyphs must be one blank apart";
        uint8_t bits = 0;
        for (int col = 0; col < kGlyphWidth; ++col) {
          const char c = line[at + col];
          if (c != 'X' && c != '.') throw "dots are 'X' or '.'";
          if (c == 'X') bits = static_cast<uint8_t>(bits | (0x40 >> col));
        }
        font[(band.first + g) * kGlyphBytes + row] = bits;
      }
    }
    if (!rest.empty()) throw "picture has more than nine rows";
  }
  for (uint8_t code : kDescenders) font[code * kGlyphBytes + 8] |= kDescenderFlag;
  return font;
}

constexpr auto kFont = BuildFont();

constexpr bool GlyphIs(int code, std::array<uint8_t, kGlyphBytes> bytes) {
  for (int i = 0; i < kGlyphBytes; ++i) {
    if (kFont[code * kGlyphBytes + i] != bytes[i]) return false;
  }
  return true;
}

// The glyphs whose bytes are fixed.
static_assert(GlyphIs('A', {0x1C, 0x22, 0x41, 0x41, 0x7F, 0x41, 0x41, 0x41, 0x41}));
static_assert(GlyphIs('g', {0x3A, 0x46, 0x42, 0x42, 0x46, 0x3A, 0x02, 0x42, 0xBC}));
static_assert(GlyphIs('0', {0x3E, 0x41, 0x43, 0x45, 0x49, 0x51, 0x61, 0x41, 0x3E}));
static_assert(GlyphIs('.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}));
static_assert(GlyphIs('_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F}));
static_assert(GlyphIs(127, {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}));

}  // namespace

const std::array<uint8_t, kGlyphCount * kGlyphBytes> BuiltinFont = kFont;
